// Departments and shares: the share boxes and badges of the library tab, and
// the departments tab with members and shares.
"use strict";

function sharedDepts(type, id) {
    return S.A.departments.filter((dept) => (dept.shares || []).some((s) => s.type === type && s.id === id));
}

// The department as the administration data holds it now: the data may have
// been reloaded while a save or a request was under way.
function currentDept(id) {
    return S.A ? S.A.departments.find((dept) => dept.id === id) || null : null;
}

// A share is sent only once the library holds the item: when the save fails,
// nothing is sent and the box shows the previous state again.
async function toggleShare(dept, type, id, on) {
    const saved = await flushSave();
    const current = currentDept(dept.id);
    if (!saved || !current) {
        renderAdmin();
        return;
    }
    const shares = (current.shares || []).filter((s) => !(s.type === type && s.id === id));
    if (on) shares.push({ type, id });
    try {
        await api("PATCH", "/api/admin/departments/" + encodeURIComponent(dept.id), { shares });
        const stored = currentDept(dept.id);
        if (stored) stored.shares = shares;
        tell("sync_now");
    } catch (failure) {
        toast(messageOf(failure), "error");
    }
    renderAdmin();
}

// Names of the departments that see the item through a folder above it.
function inheritedDeptNames(type, id) {
    const folders = lib().folders;
    let above;
    if (type === "folder") {
        above = ancestorsOf(folders, id);
    } else {
        const found = locateSnippet(folders, id);
        above = found ? [found.folder, ...ancestorsOf(folders, found.folder.id)] : [];
    }
    const names = [];
    for (const folder of above) {
        for (const dept of sharedDepts("folder", folder.id)) if (!names.includes(dept.name)) names.push(dept.name);
    }
    return names;
}

function shareBox(type, id, title) {
    const depts = S.A.departments;
    const titleId = "share-" + type;
    const box = h(
        "div",
        { "class": "sharebox", "role": "group", "aria-labelledby": titleId },
        h("div", { class: "sharebox-title", id: titleId }, title),
    );
    if (depts.length === 0) {
        box.append(h("div", { class: "muted small" }, "Lege zuerst im Reiter „Abteilungen“ eine Abteilung an."));
        return box;
    }
    const direct = sharedDepts(type, id);
    for (const dept of depts) {
        const check = h("input", {
            type: "checkbox",
            checked: direct.includes(dept),
            onchange: () => toggleShare(dept, type, id, check.checked),
        });
        box.append(h("label", { class: "check" }, check, h("span", null, dept.name)));
    }
    const inherited = inheritedDeptNames(type, id);
    if (inherited.length > 0) {
        box.append(
            h(
                "div",
                { class: "muted small" },
                "Außerdem sichtbar über den übergeordneten Ordner für: " + inherited.join(", "),
            ),
        );
    }
    return box;
}

function badges(type, id) {
    const direct = sharedDepts(type, id);
    if (direct.length === 0) return null;
    return h(
        "span",
        { class: "badge", title: "Freigegeben für: " + direct.map((dept) => dept.name).join(", ") },
        "👥 " + direct.length,
    );
}

// ---- Departments tab

function displayNameOf(user) {
    return user.displayName || user.username;
}

function shareLabel(share) {
    const folders = lib().folders;
    if (share.type === "folder") {
        const entry = flatten(folders).find(({ folder }) => folder.id === share.id);
        return entry ? "📁 " + entry.path + " (ganzer Ordner)" : "(gelöscht)";
    }
    const found = locateSnippet(folders, share.id);
    if (!found) return "(gelöscht)";
    const entry = flatten(folders).find(({ folder }) => folder === found.folder);
    return "📄 " + entry.path + " › " + found.snippet.name;
}

function adminDepartments() {
    const depts = S.A.departments;
    if (S.aSelDept && !depts.some((dept) => dept.id === S.aSelDept)) S.aSelDept = null;
    if (!S.aSelDept && depts.length > 0) S.aSelDept = depts[0].id;
    const left = h(
        "section",
        { class: "acol narrow" },
        h("div", { class: "acol-head" }, "Abteilungen"),
        h("div", { class: "toolbar" }, toolButton("+ Abteilung", addDept)),
        rowKeys(
            h(
                "div",
                { "class": "list", "role": depts.length > 0 ? "listbox" : null, "aria-label": "Abteilungen" },
                depts.length === 0
                    ? h("div", { class: "empty small" }, "Noch keine Abteilungen.")
                    : depts.map((dept) =>
                          h(
                              "div",
                              {
                                  ...rowProps("dept:" + dept.id, dept.id === S.aSelDept),
                                  class: dept.id === S.aSelDept ? "folder-row selected" : "folder-row",
                                  onclick: () => {
                                      S.aSelDept = dept.id;
                                      renderAdmin();
                                  },
                              },
                              h("span", { class: "f-name" }, dept.name),
                              h("span", { class: "muted small" }, (dept.memberIds || []).length + " 👤"),
                          ),
                      ),
            ),
        ),
    );
    const dept = depts.find((d) => d.id === S.aSelDept);
    return h("div", { class: "acols two" }, left, h("section", { class: "acol" }, departmentDetail(dept)));
}

function departmentDetail(dept) {
    if (!dept) {
        return h(
            "div",
            { class: "empty small" },
            "Leg eine Abteilung an, z. B. „Vertrieb“ oder „Finance“. Danach fügst du Mitarbeiter hinzu und gibst Ordner oder einzelne Bausteine frei.",
        );
    }
    const users = S.A.users;
    const members = dept.memberIds || [];
    const memberList =
        users.length === 0
            ? h("div", { class: "muted" }, "Noch keine Mitarbeiter angelegt.")
            : h(
                  "div",
                  { "class": "checklist", "role": "group", "aria-labelledby": "members-title" },
                  users.map((user) => {
                      const check = h("input", {
                          type: "checkbox",
                          checked: members.includes(user.id),
                          onchange: () => setMember(dept, user.id, check.checked),
                      });
                      return h(
                          "label",
                          { class: "check" },
                          check,
                          h(
                              "span",
                              null,
                              displayNameOf(user),
                              " ",
                              h("span", { class: "muted small" }, "(" + user.username + ")"),
                          ),
                      );
                  }),
              );
    const shares = dept.shares || [];
    const shareRows =
        shares.length === 0
            ? h(
                  "div",
                  { class: "muted small" },
                  "Noch nichts freigegeben. Freigaben setzt du im Reiter „Bausteine & Freigaben“ beim jeweiligen Ordner oder Baustein.",
              )
            : shares.map((share) =>
                  h(
                      "div",
                      { class: "share-row" },
                      h("span", null, shareLabel(share)),
                      toolButton("✕", () => toggleShare(dept, share.type, share.id, false), {
                          title: "Freigabe entfernen",
                          name: "Freigabe entfernen: " + shareLabel(share),
                      }),
                  ),
              );
    return h(
        "div",
        { class: "dept-detail" },
        h("h3", null, dept.name),
        h(
            "div",
            { class: "toolbar" },
            toolButton("Umbenennen", () => renameDept(dept)),
            toolButton("Abteilung löschen", () => deleteDept(dept), { danger: true }),
        ),
        h("div", { class: "section-title", id: "members-title" }, "Mitglieder"),
        memberList,
        h("div", { class: "section-title" }, "Freigegeben"),
        shareRows,
    );
}

// ---- Department operations

async function addDept() {
    const name = await askName("Neue Abteilung", "", "Name der Abteilung");
    if (name === null) return;
    try {
        const answer = await api("POST", "/api/admin/departments", { name });
        S.aSelDept = answer.id;
        await loadAdmin();
    } catch (failure) {
        toast(messageOf(failure), "error");
    }
}

async function renameDept(dept) {
    const name = await askName("Abteilung umbenennen", dept.name);
    if (name === null) return;
    try {
        await api("PATCH", "/api/admin/departments/" + encodeURIComponent(dept.id), { name });
        await loadAdmin();
    } catch (failure) {
        toast(messageOf(failure), "error");
    }
}

async function deleteDept(dept) {
    const text =
        "„" +
        dept.name +
        "“ wird gelöscht. Die Mitglieder verlieren den Zugriff auf alles, was nur über diese Abteilung freigegeben war.";
    if (!(await confirmDelete("Abteilung löschen?", text))) return;
    try {
        await api("DELETE", "/api/admin/departments/" + encodeURIComponent(dept.id));
        await loadAdmin();
        tell("sync_now");
    } catch (failure) {
        toast(messageOf(failure), "error");
    }
}

// The list with the id appended once (on) or removed (off).
function withOrWithout(list, id, on) {
    const present = list || [];
    if (!on) return present.filter((item) => item !== id);
    return present.includes(id) ? present.slice() : [...present, id];
}

async function setMember(dept, userId, on) {
    const memberIds = withOrWithout(dept.memberIds, userId, on);
    try {
        await api("PATCH", "/api/admin/departments/" + encodeURIComponent(dept.id), { memberIds });
        const stored = currentDept(dept.id);
        if (stored) stored.memberIds = memberIds;
        const user = S.A ? S.A.users.find((u) => u.id === userId) : null;
        if (user) {
            user.departmentIds = withOrWithout(user.departmentIds, dept.id, on);
        }
    } catch (failure) {
        toast(messageOf(failure), "error");
    }
    renderAdmin();
}
