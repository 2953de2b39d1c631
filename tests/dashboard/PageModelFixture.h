#pragma once

#include "dashboard/DashboardContext.h"
#include "engine/HotkeyManager.h"
#include "model/StorageManager.h"
#include "support/FakeGlobalKeyboard.h"
#include "support/FakeWorkspace.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

namespace tessaryn::test {

// The services a dashboard page reaches, real where they are cheap (settings, listener
// fields) and counting what the pages ask of the rest.
class PageModelFixture : public ::testing::Test {
protected:
    PageModelFixture()
    {
        context.storageManager = &storage;
        context.hotkeyManager = &listener;
        context.showHotkeyStatus = [this](bool enabled) { hudShown.push_back(enabled); };
        QObject::connect(&storage, &StorageManager::objectWillChange, [this] { ++announcements; });
    }

    // The settings record as saved (what the next launch reads).
    AppSettings saved()
    {
        storage.userDefaults().sync();
        const QByteArray bytes = storage.userDefaults().value(StorageManager::settingsKey).toByteArray();
        return AppSettings::decode(bytes).value_or(AppSettings{});
    }
    // Lets the queued change announcements and recorder writes run.
    static void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }

    StorageManager storage;
    FakeGlobalKeyboard keyboard;
    FakeWorkspace workspace;
    HotkeyManager listener{keyboard, workspace};
    DashboardContext context;
    std::vector<bool> hudShown;
    int announcements = 0;
};

} // namespace tessaryn::test
