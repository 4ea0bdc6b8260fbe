/*
 * Wraps pugixml behind opaque pointers. XmlNode keeps a raw node-struct pointer that N turns back
 * into a pugi::xml_node on each call, and XmlDocument owns the parsed tree those pointers point
 * into. Parse errors and XPath errors become XmlException.
 */
#include "Xml.h"

#include <pugixml.hpp>

#include "Exceptions.h"

namespace {
// A pugi::xml_node is a thin handle over this pointer, so rebuilding one per call is cheap; a null
// pointer gives an empty node.
pugi::xml_node N(const void* p) {
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(const_cast<void*>(p)));
}
}  // namespace

XmlNode::XmlNode(const void* node) : node_(node) {}

bool XmlNode::IsNil() const {
    return node_ == nullptr;
}

std::string XmlNode::Name() const {
    return N(node_).name();
}

std::string XmlNode::Value() const {
    return IsTextNode() ? N(node_).value() : std::string();
}

bool XmlNode::IsTextNode() const {
    const auto t = N(node_).type();
    return t == pugi::node_pcdata || t == pugi::node_cdata;
}

bool XmlNode::IsElement() const {
    return N(node_).type() == pugi::node_element;
}

std::string XmlNode::GetAttribute(const std::string& name) const {
    return N(node_).attribute(name.c_str()).value();
}

XmlNode XmlNode::FirstChild() const {
    const pugi::xml_node child = N(node_).first_child();
    // A missing child maps to the default XmlNode, so IsNil holds for it.
    return child ? XmlNode(child.internal_object()) : XmlNode();
}

std::vector<XmlNode> XmlNode::Xql(const std::string& path) const {
    std::vector<XmlNode> result;
    try {
        // select_nodes can also yield attributes; these have no node() and are skipped.
        for (const pugi::xpath_node& n : N(node_).select_nodes(path.c_str()))
            if (n.node())
                result.push_back(XmlNode(n.node().internal_object()));
    } catch (const pugi::xpath_exception& e) {
        throw XmlException(e.what());
    }
    return result;
}

XmlDocument::XmlDocument(const std::string& text) : doc_(std::make_unique<pugi::xml_document>()) {
    const pugi::xml_parse_result r =
        doc_->load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
    if (!r) {
        throw XmlException(std::string(r.description()) + " (at offset " +
                           std::to_string(r.offset) + ")");
    }
    // A text that parses but has no root element is refused as well.
    if (!doc_->document_element())
        throw XmlException("No document element");
}

XmlDocument::~XmlDocument() = default;

XmlNode XmlDocument::Root() const {
    // The document node sits above the root element, so absolute paths such as "/a/b" resolve from
    // it.
    return XmlNode(doc_->internal_object());
}
