// The accessible side of the console: read-only multi-line text whose text,
// selection and caret a tool can read, and whose selection it can set.
#pragma once

class QAccessibleInterface;

namespace winapi {

class ConsoleView;

QAccessibleInterface* createConsoleAccessible(ConsoleView* view);

} // namespace winapi
