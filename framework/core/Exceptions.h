#pragma once

#include <stdexcept>
#include <string>

// The framework's error kinds. Operations that catch errors catch RuntimeException
// (or anything derived from std::exception) at their outer level.
class RuntimeException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    std::string Message() const { return what(); }
};

// Raised when an operation is called on an empty reference (a Nil folder item, say).
class NilObjectException : public RuntimeException {
public:
    NilObjectException() : RuntimeException("A nil object was accessed.") {}
    using RuntimeException::RuntimeException;
};

class IOException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

class OutOfBoundsException : public RuntimeException {
public:
    OutOfBoundsException() : RuntimeException("An index was out of bounds.") {}
    using RuntimeException::RuntimeException;
};

class XmlException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

class FunctionNotFoundException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};
