// A private set of virtual ports: XDG_RUNTIME_DIR and XDG_CONFIG_HOME point
// into a temporary folder, and pseudo-terminals stand in for receivers. A port
// is registered as every program registers one: the link, and the lock held
// beside it for as long as the port lives.
#pragma once

#include "devices/DeviceList.h"
#include "devices/VirtualPortFolder.h"
#include "PseudoTerminal.h"
#include "KernelTestEnv.h"

#include <windows.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace kerneltest {

using testsupport::PseudoTerminal;

class VirtualPortTest : public testing::Test {
  protected:
    void SetUp() override {
        runtime_ = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", (dir_.path() + "/run").c_str());
        config_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str());
        std::filesystem::create_directories(dir_.path() + "/run");
        std::string error;
        ASSERT_TRUE(virtualports::makeFolder(winapi::virtualPortFolder(), &error)) << error;
    }

    // Registers `target` as the live virtual port `name`.
    void addLink(const std::string& name, const std::string& target) {
        auto registration = std::make_unique<virtualports::Registration>();
        std::string error;
        ASSERT_TRUE(registration->add(winapi::virtualPortFolder(), name, target, &error)) << error;
        ASSERT_EQ(registration->linkPath(), winapi::virtualPortFolder() + "/" + name);
        registrations_[name] = std::move(registration);
    }
    // A link without the lock, as a program that is gone leaves it.
    void addBareLink(const std::string& name, const std::string& target) {
        ASSERT_EQ(symlink(target.c_str(), (winapi::virtualPortFolder() + "/" + name).c_str()), 0);
    }
    void removeLink(const std::string& name) { registrations_.erase(name); }
    std::string makeFile(const std::string& name) {
        std::string path = dir_.path() + "/" + name;
        close(open(path.c_str(), O_CREAT | O_WRONLY, 0600));
        return path;
    }
    static const winapi::SerialDevice* find(const std::vector<winapi::SerialDevice>& list,
                                            const std::string& path) {
        for (const auto& d : list)
            if (d.path == path) return &d;
        return nullptr;
    }
    static int comNumberOf(const std::string& path) {
        auto list = winapi::listSerialDevices();
        const auto* d = find(list, path);
        return d ? d->comNumber : 0;
    }
    static std::u16string comName(int n) { return u"\\\\.\\COM" + zeroExtended(std::to_string(n)); }

    TempDir dir_;
    std::unique_ptr<ScopedEnv> runtime_, config_;
    std::map<std::string, std::unique_ptr<virtualports::Registration>> registrations_;
};

} // namespace kerneltest
