#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

// Runs a task to its end on a local event loop and hands back its value or rethrows its error.
// (QCoro::waitFor alone never returns when the awaited task throws.)
template <typename T> T awaitTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> value;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(run());
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void awaitTask(QCoro::Task<void> task)
{
    std::exception_ptr error;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(run());
    if (error)
        std::rethrow_exception(error);
}
