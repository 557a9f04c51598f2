#!/usr/bin/env python3
"""Fills a fresh satzwerk-server with a library of N snippets and a staff
account that sees half of it; prints the staff token and its current
library version for the load runs."""
import json
import sys
import urllib.request

base, admin_password, total = sys.argv[1], sys.argv[2], int(sys.argv[3])


def call(method, path, token=None, body=None):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(base + path, data=data, method=method)
    request.add_header("Content-Type", "application/json")
    if token:
        request.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(request) as answer:
        return json.loads(answer.read() or b"{}")


admin = call("POST", "/api/login", body={"username": "admin", "password": admin_password})["token"]
per_folder = 100
folders = []
for f in range(max(1, total // per_folder)):
    snippets = [{
        "id": f"s{f}-{i}",
        "name": f"Baustein {f}-{i}",
        "html": f"<div>Sehr geehrte Damen und Herren,</div><div><b>Vorgang {f}-{i}</b>: "
                "vielen Dank für Ihre Nachricht. Wir melden uns in Kürze.</div>",
        "text": f"Sehr geehrte Damen und Herren,\nVorgang {f}-{i}: vielen Dank für Ihre Nachricht. "
                "Wir melden uns in Kürze.",
    } for i in range(per_folder)]
    folders.append({"id": f"f{f}", "name": f"Ordner {f}", "snippets": snippets, "subfolders": []})
version = call("GET", "/api/admin/overview", admin)["library"]["version"]
call("PUT", "/api/admin/library", admin, {"baseVersion": version, "folders": folders})

user_id = call("POST", "/api/admin/users", admin, {
    "username": "staff", "displayName": "Staff", "password": "Start-Passwort-1", "isAdmin": False})["id"]
department = call("POST", "/api/admin/departments", admin, {"name": "Alle"})["id"]
shares = [{"type": "folder", "id": f["id"]} for f in folders[::2]]
call("PATCH", f"/api/admin/departments/{department}", admin, {"memberIds": [user_id], "shares": shares})
staff = call("POST", "/api/login", body={"username": "staff", "password": "Start-Passwort-1"})["token"]
call("POST", "/api/me/password", staff, {"currentPassword": "Start-Passwort-1", "newPassword": "Bench-Passwort-1"})
library = call("GET", "/api/library?known=", staff)
count = sum(len(f["snippets"]) for f in library["folders"])
print(staff, library["version"], count)
