#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

// A node of an XmlDocument. Valid while its document lives.
class XmlNode {
public:
    XmlNode() = default;

    bool IsNil() const;
    explicit operator bool() const { return !IsNil(); }

    std::string Name() const;
    // The text of a text node; empty for other nodes.
    std::string Value() const;
    bool IsTextNode() const;  // plain text or CDATA
    bool IsElement() const;

    // The attribute's value; empty text when the attribute is missing.
    std::string GetAttribute(const std::string& name) const;
    XmlNode FirstChild() const;

    // The nodes that an XPath expression selects, relative to this node, in document
    // order. Raises XmlException for an invalid expression.
    std::vector<XmlNode> Xql(const std::string& path) const;

private:
    friend class XmlDocument;
    explicit XmlNode(const void* node);
    const void* node_ = nullptr;  // pugi::xml_node_struct*
};

// A parsed XML document. Construction raises XmlException, carrying the parser's message
// and the offset of the fault, when the text is not well-formed XML.
class XmlDocument {
public:
    explicit XmlDocument(const std::string& text);
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    XmlNode Root() const;  // the document node; Xql paths are taken from here
    std::vector<XmlNode> Xql(const std::string& path) const { return Root().Xql(path); }

private:
    std::unique_ptr<pugi::xml_document> doc_;
};
