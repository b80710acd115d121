#pragma once

#include <QString>

#include <exception>

// An error that reaches the user: description() is the sentence to show. Code that turns a
// failure into a message catches this one type, whichever component threw it.
class UserFacingError : public std::exception {
public:
    virtual QString description() const = 0;
    // What the log gets: the technical detail behind the sentence (already redacted), which users
    // are spared. The sentence itself unless an error has more to say.
    virtual QString detail() const { return description(); }

    // The sentence any error gives the user: a user-facing one's description, else what() read
    // as UTF-8.
    static QString describe(const std::exception &error);
    // The log's text for any error: a user-facing one's detail, else what() read as UTF-8.
    static QString detailOf(const std::exception &error);
};
