#pragma once

#include "ai/PollinationsService.h"
#include "support/LoopbackServer.h"

namespace tessaryn::test {

// Every provider address of the gateway on one loopback server: Pollinations under
// "/pollinations", GLM under "/api/paas/v4", NVIDIA under "/nvidia", Ollama cloud under
// "/cloud" and the local Ollama at "/api/chat".
inline PollinationsEndpoints loopbackEndpoints(const LoopbackServer &server)
{
    PollinationsEndpoints e;
    e.defaultPollinationsBaseURL = server.url(QStringLiteral("/pollinations"));
    e.glmBaseURL = server.url(QStringLiteral("/api/paas/v4"));
    e.nvidiaChatCompletionsURL = server.url(QStringLiteral("/nvidia/v1/chat/completions"));
    e.ollamaCloudTagsURL = server.url(QStringLiteral("/cloud/api/tags"));
    e.ollamaCloudChatURL = server.url(QStringLiteral("/cloud/api/chat"));
    e.ollamaDefaultLocalEndpoint = server.url(QStringLiteral("/api/chat"));
    return e;
}

// Limits short enough for tests.
inline PollinationsTimings loopbackTimings()
{
    PollinationsTimings t;
    t.requestTimeout = std::chrono::milliseconds(3000);
    t.resourceTimeout = std::chrono::milliseconds(5000);
    t.raceTimeout = std::chrono::milliseconds(300);
    t.imageRequestTimeout = std::chrono::milliseconds(3000);
    return t;
}

// Limits for tests of the roads, which stall a provider until the test has moved the focus:
// no time-out of the race may end that wait however slowly a loaded machine runs the test.
inline PollinationsTimings roadTimings()
{
    PollinationsTimings t = loopbackTimings();
    t.raceTimeout = t.requestTimeout;
    return t;
}

} // namespace tessaryn::test
