#pragma once

#include "support/LoopbackEndpoints.h"
#include "support/LoopbackServer.h"
#include "support/LogCapture.h"
#include "ai/PollinationsService.h"

#include "support/WaitFor.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tessaryn::test {

// A gateway whose every provider address points at one loopback server, with short limits.
class GatewayFixture : public ::testing::Test {
protected:
    static constexpr const char *pollinationsChat = "/pollinations/v1/chat/completions";
    static constexpr const char *nvidiaChat = "/nvidia/v1/chat/completions";
    static constexpr const char *glmChat = "/api/paas/v4/chat/completions";
    static constexpr const char *ollamaCloudChat = "/cloud/api/chat";
    static constexpr const char *ollamaCloudTags = "/cloud/api/tags";
    static constexpr const char *ollamaLocalChat = "/api/chat";

    PollinationsEndpoints endpoints() const { return loopbackEndpoints(server); }
    static PollinationsTimings shortTimings() { return loopbackTimings(); }

    std::unique_ptr<PollinationsService> makeService(PollinationsTimings timings = shortTimings())
    {
        return std::make_unique<PollinationsService>(
            QStringLiteral("pk-default-1234"), QStringLiteral("glm-key-5678"), std::nullopt,
            QStringLiteral("nv-builtin-9012"), endpoints(), timings);
    }

    void SetUp() override { service = makeService(); }

    // Runs the task to its end; returns the error it threw, if any.
    template <typename T>
    static std::optional<PollinationsError> failureOf(QCoro::Task<T> task)
    {
        try {
            waitForTask(std::move(task));
        } catch (const PollinationsError &error) {
            return error;
        }
        return std::nullopt;
    }

    QCoro::Task<QString> pollinations(QString model, bool includeImage, QString system,
                                      QString prompt, std::optional<QByteArray> image = {},
                                      int maxTokens = 100, bool json = false)
    {
        return service->sendPollinationsChat(model, includeImage, system, prompt, image, maxTokens,
                                             json, 0.7f, cancel);
    }

    LoopbackServer server;
    std::unique_ptr<PollinationsService> service;
    CancellationToken cancel;
    const QByteArray jpeg = QByteArray("\xff\xd8\xff\xe0 fake jpeg", 15);
};

} // namespace tessaryn::test
