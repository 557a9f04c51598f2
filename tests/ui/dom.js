// Gives the page scripts a DOMParser from jsdom, as the web view gives them
// its own, and loads them.
"use strict";
const { JSDOM } = require("jsdom");

globalThis.DOMParser = new JSDOM("").window.DOMParser;

module.exports = {
    ...require("../../ui/html.js"),
    ...require("../../ui/rtf.js"),
};
