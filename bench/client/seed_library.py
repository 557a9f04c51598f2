#!/usr/bin/env python3
"""Fills a fresh satzwerk-server with the client benchmarks' library: 5,000
snippets of about 1.5 KB (50 folders of 100, every tenth folder with a
subfolder level), all shared with one staff account. Prints the staff
token and the size of its library answer in bytes.
Usage: seed_library.py <base address> <admin password> [snippets]"""
import json
import sys
import urllib.request

base, admin_password = sys.argv[1], sys.argv[2]
total = int(sys.argv[3]) if len(sys.argv) > 3 else 5000

WORDS = ("Angebot Rechnung Lieferung Termin Rückfrage Bestätigung Kündigung Vertrag Kunde Bitte Danke "
         "freundlichen Grüßen Ihre Anfrage Unterlagen beigefügt Zahlung Mahnung Frist Beratung Ärztin "
         "Überweisung Öffnungszeiten").split()
seed = 7


def words(n):
    global seed
    out = []
    for _ in range(n):
        seed = (seed * 1103515245 + 12345) % 2147483648
        out.append(WORDS[seed % len(WORDS)])
    return " ".join(out)


def call(method, path, token=None, body=None):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(base + path, data=data, method=method)
    request.add_header("Content-Type", "application/json")
    if token:
        request.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(request) as answer:
        return answer.read()


def snippet(number):
    paragraphs = [words(19), words(15), words(22)]
    html = ("<div>Sehr geehrte Damen und Herren,</div>"
            + "".join(f"<p>{p} <b>{words(2)}</b> &amp; <i>{words(3)}</i>.</p>" for p in paragraphs)
            + "<ul><li>" + words(4) + "</li><li>" + words(5) + "</li></ul><div>Mit freundlichen Grüßen</div>")
    text = "Sehr geehrte Damen und Herren,\n\n" + "\n\n".join(paragraphs) + "\n\nMit freundlichen Grüßen"
    return {"id": f"s{number}", "name": f"{words(3)} {number}", "html": html, "text": text}


admin = json.loads(call("POST", "/api/login", body={"username": "admin", "password": admin_password}))["token"]
per_folder = 100
folders = []
made = 0
for f in range(max(1, total // per_folder)):
    folder = {"id": f"f{f}", "name": f"Ordner {f} {words(2)}", "snippets": [], "subfolders": []}
    if f % 10 == 9 and folders:
        folders[-1]["subfolders"].append(folder)
    else:
        folders.append(folder)
    for _ in range(per_folder):
        folder["snippets"].append(snippet(made))
        made += 1
version = json.loads(call("GET", "/api/admin/overview", admin))["library"]["version"]
call("PUT", "/api/admin/library", admin, {"baseVersion": version, "folders": folders})

user_id = json.loads(call("POST", "/api/admin/users", admin, {
    "username": "staff", "displayName": "Staff", "password": "Start-Passwort-1", "isAdmin": False}))["id"]
department = json.loads(call("POST", "/api/admin/departments", admin, {"name": "Alle"}))["id"]
shares = [{"type": "folder", "id": f["id"]} for f in folders]
call("PATCH", f"/api/admin/departments/{department}", admin, {"memberIds": [user_id], "shares": shares})
staff = json.loads(call("POST", "/api/login", body={"username": "staff", "password": "Start-Passwort-1"}))["token"]
call("POST", "/api/me/password", staff, {"currentPassword": "Start-Passwort-1", "newPassword": "Bench-Passwort-1"})
answer = call("GET", "/api/library?known=", staff)
print(staff, len(answer))
