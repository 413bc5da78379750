#pragma once
// Runtime basics: the exception hierarchy whose messages the program shows, and helpers.

#include <exception>
#include <string>
#include <utility>

class Exception : public std::exception
{
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// Declares an exception class with the base's constructor.
#define DECLARE_EXCEPTION(Name, Base)                                                              \
    class Name : public Base                                                                       \
    {                                                                                              \
    public:                                                                                        \
        using Base::Base;                                                                          \
    }
