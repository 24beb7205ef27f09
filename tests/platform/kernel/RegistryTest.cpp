// The layer's registry: there is none on Linux, so every key the system asks
// for is absent and nothing is listed from it.
#include <gtest/gtest.h>

#include <windows.h>

TEST(RegistryTest, EveryKeyIsAbsent) {
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key),
        ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    WCHAR name[16];
    DWORD chars = 16, type = 0;
    EXPECT_NE(RegEnumValueW(key, 0, name, &chars, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
}
