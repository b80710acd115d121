#pragma once

#include <QString>

#include <exception>

// An error that reaches the user: description() is the sentence to show. Code that turns a
// failure into a message catches this one type, whichever component threw it.
class UserFacingError : public std::exception {
public:
    virtual QString description() const = 0;

    // The sentence any error gives the user: a user-facing one's description, else what() read
    // as UTF-8.
    static QString describe(const std::exception &error);
};
