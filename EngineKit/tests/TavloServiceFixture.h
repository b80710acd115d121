#pragma once

// Shared set-up for the backend client's tests: a fake backend on 127.0.0.1, an in-memory
// keychain and a manual clock that drives every time-out.
#include "EngineKit/MemoryKeychain.h"
#include "EngineKit/TavloService.h"
#include "Testing/ManualClock.h"
#include "Testing/Network/FakeBackend.h"
#include "Testing/TaskRunner.h"

#include <gtest/gtest.h>

#include <memory>

// The manual clock, counting timers scheduled: the request's idle timer is rescheduled each time
// data arrives, which lets a test wait until the client has seen a part of a reply.
class CountingClock final : public Clock {
public:
    Duration now() const override { return manual.now(); }
    QDateTime wallNow() const override { return manual.wallNow(); }
    TimerId schedule(Duration delay, std::function<void()> action) override {
        ++schedules;
        return manual.schedule(delay, std::move(action));
    }
    void cancel(TimerId id) override { manual.cancel(id); }

    void advanceSeconds(double s) { manual.advanceSeconds(s); }

    ManualClock manual;
    int schedules = 0;
};

class TavloServiceTest : public ::testing::Test {
protected:
    TavloServiceTest() {
        backend.startBy = [this] { return clock.wallNow().addSecs(600); };
    }

    std::unique_ptr<TavloService> makeService(std::optional<QUrl> base) {
        return std::make_unique<TavloService>(std::move(base), keychain, clock);
    }
    TavloService &service() {
        if (!m_service)
            m_service = makeService(backend.url());
        return *m_service;
    }

    // A session the keychain holds and the backend knows, as after an earlier sign-in.
    void signedInAs(const QString &token = QStringLiteral("session-old")) {
        keychain.setItem(TavloService::sessionService, token.toUtf8());
        backend.addSession(token, {QStringLiteral("ada@example.com"), QStringLiteral("Ada"), QStringLiteral("google")});
    }

    template <typename T> auto run(QCoro::Task<T> task) { return Testing::runTask(std::move(task)); }

    // The ServiceError the task ends with; a failure when it ends otherwise.
    template <typename T> std::optional<TavloService::ServiceError> serviceError(QCoro::Task<T> task) {
        try {
            Testing::runTask(std::move(task));
        } catch (const TavloService::ServiceError &error) {
            return error;
        } catch (const std::exception &other) {
            ADD_FAILURE() << "expected a ServiceError, got: " << other.what();
            return std::nullopt;
        }
        ADD_FAILURE() << "expected a ServiceError, the call succeeded";
        return std::nullopt;
    }

    template <typename T> bool waitUntilDone(Testing::Started<T> &started) {
        return Testing::waitUntil([&] { return started.done(); });
    }
    // Until no request is in flight (each one keeps an idle timer on the clock).
    bool waitUntilIdle() {
        return Testing::waitUntil([&] { return clock.manual.pendingTimers() == 0; });
    }
    bool waitForRequests(const QString &path, int count) {
        return Testing::waitUntil([&] { return backend.count(path) >= count; });
    }

    Testing::FakeBackend backend;
    MemoryKeychain keychain;
    CountingClock clock;

private:
    std::unique_ptr<TavloService> m_service;
};
