#pragma once

// The frame of every HTML page the dev server serves to a browser. Players open these pages on a
// phone (the reset link arrives by mail), so each page declares a device-wide viewport and keeps
// to one narrow column with text and controls large enough to tap.

#include <string>
#include <string_view>

namespace devserver::web {

// A whole HTML document: title is both the document's title and its heading (escaped here);
// body_html is markup placed under the heading as it stands.
[[nodiscard]] std::string html_page(std::string_view title, std::string_view body_html);

// text with &, <, >, " and ' replaced by their character references, safe inside an element or a
// quoted attribute.
[[nodiscard]] std::string html_escaped(std::string_view text);

}  // namespace devserver::web
