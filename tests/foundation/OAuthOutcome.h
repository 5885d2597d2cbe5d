#pragma once

#include "OAuthError.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

// How a sign-in coroutine ended. QCoro::waitFor() cannot carry an exception out of its loop, so the
// tests wait for this instead.
template <typename T> struct OAuthOutcome
{
    std::optional<T> value;
    std::optional<OAuthError> oauthError;
    std::optional<QString> otherError; // what() of any other exception

    bool failedWith(OAuthError::Kind kind) const { return oauthError && oauthError->kind() == kind; }
};

template <typename T> QCoro::Task<OAuthOutcome<T>> outcomeOf(QCoro::Task<T> task)
{
    OAuthOutcome<T> outcome;
    try {
        outcome.value = co_await std::move(task);
    } catch (const OAuthError& e) {
        outcome.oauthError = e;
    } catch (const std::exception& e) {
        outcome.otherError = QString::fromUtf8(e.what());
    }
    co_return outcome;
}

template <typename T> OAuthOutcome<T> waitForOutcome(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(outcomeOf(std::move(task)));
}
