// Takes over the library file (bausteine.json) of the old Mac app: its
// folders, subfolders and snippets, formatted texts stored as RTF in Base64.
"use strict";

async function importOld() {
    let text = null;
    if (isMac()) text = await invoke("read_old_mac_library").catch(() => null);
    if (typeof text !== "string") {
        const choose = await modal({
            title: "Alte Bausteine übernehmen",
            body: h(
                "p",
                null,
                "Wähle die Datei „bausteine.json“ der alten Mac-App aus. Sie liegt unter ~/Library/Application Support/Satzwerk/ (im Dateidialog ⇧⌘G drücken und den Pfad einfügen).",
            ),
            ok: "Datei wählen …",
        });
        if (!choose) return;
        text = await pickFile();
        if (typeof text !== "string") return;
    }
    let old;
    try {
        old = JSON.parse(text);
    } catch (e) {
        old = null;
    }
    if (!Array.isArray(old)) {
        toast("Die Datei konnte nicht gelesen werden.", "error");
        return;
    }
    const folders = old.map(convertOldFolder);
    const count = countItems(folders);
    const go = await modal({
        title: "Alte Bausteine übernehmen",
        body: h(
            "p",
            null,
            "Gefunden: " +
                count.folders +
                " Ordner und " +
                count.snippets +
                " Bausteine. Sie werden zusätzlich zu den vorhandenen angelegt und sind zunächst für niemanden freigegeben.",
        ),
        ok: "Übernehmen",
    });
    if (!go || !S.A) return;
    lib().folders.push(...folders);
    if (folders.length > 0) S.aSelFolder = folders[0].id;
    S.aSelSnippet = null;
    changed();
    renderAdmin();
    // Counted only once the server holds them; otherwise the save's message
    // stands (after a conflict the imported folders are gone with it).
    if (await flushSave()) toast(count.snippets + " Bausteine übernommen.");
}

// Lets the user choose a file; gives its text, or nothing.
function pickFile() {
    return new Promise((resolve) => {
        const input = h("input", { type: "file", accept: ".json,application/json", style: "display: none" });
        input.addEventListener("change", async () => {
            const file = input.files && input.files[0];
            input.remove();
            if (!file) {
                resolve(null);
                return;
            }
            resolve(await file.text().catch(() => null));
        });
        // Browsers that report a cancelled dialog let the input go at once.
        input.addEventListener("cancel", () => {
            input.remove();
            resolve(null);
        });
        document.body.append(input);
        input.click();
    });
}

function textOf(value) {
    return typeof value === "string" ? value : "";
}

function listOf(value) {
    return Array.isArray(value) ? value : [];
}

function convertOldSnippet(old) {
    const item = old && typeof old === "object" ? old : {};
    let text = textOf(item.text);
    let html = "";
    if (item.rtf !== undefined && item.rtf !== null) {
        try {
            const read = rtfToHtml(atob(String(item.rtf)));
            html = sanitizeHtml(read.html);
            if (read.text) text = read.text;
        } catch (e) {
            html = "";
        }
    }
    if (!html) html = textToHtml(text);
    return { id: uid(), name: textOf(item.name) || "Baustein", html, text };
}

function convertOldFolder(old) {
    const item = old && typeof old === "object" ? old : {};
    return {
        id: uid(),
        name: textOf(item.name) || "Ordner",
        snippets: listOf(item.snippets).map(convertOldSnippet),
        subfolders: listOf(item.subfolders).map(convertOldFolder),
    };
}
