// A strict reader of XML well-formedness for checking the SVG the plot writes.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;  // entities resolved
    std::string text;                               // character data directly inside
    int depth = 0;
};

// False, with the reason, unless `document` is well-formed XML 1.0 in UTF-8 with one
// root element. Elements are listed in document order.
bool ParseXml(std::string_view document, std::vector<XmlElement>& elements, std::string& error);
