/*
 * Builds complete HTML pages around a caller's body, and escapes text for use in them. The style
 * sheet is written into each page, so a page needs no second request to look right. The title is
 * escaped here, while the body is taken as finished HTML.
 */
#include "devserver/web/WebPage.h"

namespace devserver::web {
namespace {

// The game's colours: gold on dark earth. Inputs stay at 16 px or more, below which phone
// browsers zoom into a field when it is tapped.
constexpr std::string_view kStyle =
    "body{margin:0;background:#1A1410;color:#F4EDE4;font:18px/1.45 sans-serif}"
    "main{max-width:30rem;margin:0 auto;padding:1.5rem 1.25rem}"
    "h1{color:#FFB800;font-size:1.6rem;line-height:1.2;margin:0 0 1rem}"
    "label{display:block;font-weight:bold;margin:1.1rem 0 .35rem}"
    "input{box-sizing:border-box;width:100%;font-size:18px;padding:.7rem;border:2px solid #6B5540;"
    "border-radius:.5rem;background:#3A2E22;color:#F4EDE4}"
    "input:focus{border-color:#FFB800;outline:none}"
    "button{display:block;width:100%;margin-top:1.6rem;padding:.85rem;font-size:1.1rem;"
    "font-weight:bold;border:0;border-radius:.5rem;background:#FFB800;color:#1A1410}"
    ".message{background:#5A1E16;border-left:.35rem solid #FF6A4D;padding:.7rem .9rem;"
    "border-radius:.3rem}";

}  // namespace

// body_html is inserted unchanged, so a caller must pass variable text through html_escaped before
// building it in.
std::string html_page(std::string_view title, std::string_view body_html) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
    const std::string escaped_title = html_escaped(title);
    page.append(escaped_title).append("</title><style>").append(kStyle);
    page.append("</style></head>\n<body><main><h1>").append(escaped_title).append("</h1>\n");
    page.append(body_html).append("</main></body></html>\n");
    return page;
}

// Each character is replaced in a single pass, so an ampersand produced here is not escaped again
// within the call. A second call does escape it: a < b becomes a &lt; b, then a &amp;lt; b. Both
// kinds of quote are replaced, so the result also fits inside a quoted attribute.
std::string html_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace devserver::web
