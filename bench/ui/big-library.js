// A large generated library for the page benchmarks: `library(folders,
// snippets)` gives 10 folders per top-level folder (one with 9 subfolders),
// the snippets spread evenly, texts of 40 German words. Always the same.
"use strict";

const WORDS = (
    "Angebot Rechnung Lieferung Termin Rückfrage Bestätigung Kündigung Vertrag Kunde Bitte Danke freundlichen " +
    "Grüßen Ihre Anfrage Unterlagen beigefügt Zahlung Mahnung Frist Beratung Ärztin Überweisung Öffnungszeiten"
).split(" ");

function library(folderCount, snippetCount) {
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const text = (n) => Array.from({ length: n }, () => WORDS[Math.floor(random() * WORDS.length)]).join(" ");
    const folders = [];
    const perFolder = snippetCount / folderCount;
    let made = 0;
    let id = 0;
    const folder = () => {
        const snippets = [];
        for (let n = 0; n < perFolder; n++, made++) {
            const body = text(40);
            snippets.push({ id: "s" + made, name: text(3), html: "<div>" + body + "</div>", text: body });
        }
        return { id: "f" + id++, name: text(2), snippets, subfolders: [] };
    };
    // 50 top-level folders with 9 subfolders each.
    for (let top = 0; top < folderCount / 10; top++) {
        const parent = folder();
        for (let sub = 0; sub < 9; sub++) parent.subfolders.push(folder());
        folders.push(parent);
    }
    return folders;
}

module.exports = { library };
