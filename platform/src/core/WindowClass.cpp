// The class registry: the built-in control classes and the classes the
// program registers, found by name (any case) or by predefined atom.
#include "core/Window.h"

#include <map>

namespace winapi {

namespace {

// Keyed by the upper-cased name, so every lookup ignores ASCII case; the map owns each class.
std::map<std::u16string, std::unique_ptr<WindowClass>> g_classes;

// Only ASCII a to z are changed, so "é" and "É" stay distinct keys.
std::u16string upper(std::u16string s) {
    for (auto& c : s)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return s;
}

// The key of a predefined dialog control class atom, or empty.
std::u16string atomClassName(uintptr_t atom) {
    // Only these four atoms map to a class; any other integer yields an empty key, which findClass
    // turns into null.
    switch (atom) {
    case 0x80: return u"BUTTON";
    case 0x81: return u"EDIT";
    case 0x82: return u"STATIC";
    case 0x85: return u"COMBOBOX";
    }
    return {};
}

} // namespace

void registerBuiltinClass(const std::u16string& name, WNDPROC proc,
                          QWidget* (*createWidget)(Window&, QWidget*), bool isDialog) {
    auto cls = std::make_unique<WindowClass>();
    cls->name = name;
    cls->proc = proc;
    cls->createWidget = createWidget;
    cls->isDialog = isDialog;
    // Registering a built-in name again replaces the earlier entry.
    g_classes[upper(name)] = std::move(cls);
}

WindowClass* findClass(LPCWSTR name) {
    if (!name) return nullptr;
    const std::u16string key =
        IS_INTRESOURCE(name) ? atomClassName(reinterpret_cast<uintptr_t>(name)) : upper(name);
    if (key.empty()) return nullptr;
    auto it = g_classes.find(key);
    return it == g_classes.end() ? nullptr : it->second.get();
}

} // namespace winapi

using namespace winapi;

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
    // A class name given as an integer atom is refused, as is a missing window procedure.
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Because findClass ignores case, "myclass" is refused once "MyClass" or a built-in such as
    // "Button" exists.
    if (findClass(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto cls = std::make_unique<WindowClass>();
    cls->name = toU16(wc->lpszClassName);
    cls->proc = wc->lpfnWndProc;
    cls->style = wc->style;
    cls->instance = wc->hInstance;
    cls->icon = wc->hIcon;
    cls->iconSmall = wc->hIconSm;
    cls->background = wc->hbrBackground;
    if (wc->lpszMenuName) {
        // An integer menu id is kept as text: MAKEINTRESOURCEW(101) becomes "#101", which
        // classMenu parses back into an id.
        cls->menuName =
            IS_INTRESOURCE(wc->lpszMenuName)
                ? u"#" + fromQString(QString::number(reinterpret_cast<uintptr_t>(wc->lpszMenuName)))
                : toU16(wc->lpszMenuName);
    }
    // Atoms count up per successful registration (0xC000, 0xC001, ...) and are not stored, so
    // findClass cannot find a class by them.
    static ATOM nextAtom = 0xC000;
    g_classes[upper(cls->name)] = std::move(cls);
    return nextAtom++;
}
