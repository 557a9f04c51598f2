/*
 * Turns nested folder JSON into one short string and builds the same kind of JSON for input, so a
 * test can compare a whole tree with a single string comparison. The builders nest: snippets go
 * into folders, and folders into other folders as subfolders. The outline keeps only ids, nesting
 * and order, so a wrong name, html or text goes unnoticed here.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace satzwerk::test
{

// A compact picture of a folder list for comparisons: "a[s1,b[s2]],c[]" —
// folder ids with their snippets and subfolders in order.
inline std::string outline(const nlohmann::json& folders)
{
    std::string out;
    for (const auto& folder : folders) {
        if (!out.empty()) {
            out += ',';
        }
        out += folder["id"].get<std::string>() + "[";
        std::string inner;
        for (const auto& snippet : folder["snippets"]) {
            inner += (inner.empty() ? "" : ",") + snippet["id"].get<std::string>();
        }
        // Subfolders follow the snippets at the same level: for b, inner is "s3" and sub is
        // "c[s4]", which gives "b[s3,c[s4]]". An empty sub is skipped, as it would leave a
        // trailing comma.
        const std::string sub = outline(folder["subfolders"]);
        if (!sub.empty()) {
            inner += (inner.empty() ? "" : ",") + sub;
        }
        out += inner + "]";
    }
    return out;
}

inline nlohmann::json snippet(const std::string& id, const std::string& name = "Baustein")
{
    return {{"id", id}, {"name", name}, {"html", "<b>" + name + "</b>"}, {"text", name}};
}

inline nlohmann::json folder(const std::string& id, nlohmann::json snippets = nlohmann::json::array(),
                             nlohmann::json subfolders = nlohmann::json::array())
{
    return {
        {"id", id}, {"name", "Ordner " + id}, {"snippets", std::move(snippets)}, {"subfolders", std::move(subfolders)}};
}

// a[s1,s2,b[s3,c[s4]]], d[s5]
inline nlohmann::json sample_library()
{
    return nlohmann::json::array(
        {folder("a", {snippet("s1"), snippet("s2")}, {folder("b", {snippet("s3")}, {folder("c", {snippet("s4")})})}),
         folder("d", {snippet("s5")})});
}

} // namespace satzwerk::test
