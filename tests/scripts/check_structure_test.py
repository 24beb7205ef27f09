#!/usr/bin/env python3
"""The structure check on small planted trees: each layout breach is reported
with its file and line, and a tree that keeps the rules passes."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "scripts", "check-structure.py")


def function(name, body_lines, marker=None):
    head = ["// %s" % marker] if marker else []
    return "\n".join(head + ["int %s(int a) {" % name] + ["    a += 1;"] * body_lines +
                     ["    return a;", "}", ""])


# A tree that keeps every rule: long functions carry their reason, braces in
# strings and comments and a constructor's braced initialisers do not confuse
# the count.
CLEAN = {
    "nmea/Intake.cpp": '#include <windows.h>\n#include "nmea/FixRecord.h"\n#include "Near.h"\n'
                       'const char* kText = "}{"; // }\n' + function("Short", 10),
    "ui/display/Panel.cpp": '#include "nmea/FixRecord.h"\n#include "base/Wnd.h"\n'
                            '#include "resource.h"\nvoid CRestoreDlg::ResetFix() {}\n',
    "app/Main.cpp": '#include "ui/signals/SignalsWnd.h"\n#include "link/Link.h"\n',
    "tools/hub/main.cpp": '#include "app/BaseWnd.h"\n#include "tools/sim/PortRegistry.h"\n',
    "link/Link.cpp": '#include <windows.h>\n' +
                     function("Reader", 90, "Long: one loop over the received bytes"),
    "app/Shell.cpp": 'CShell::CShell() : m_a{}, m_b{} {\n}\n',
    "platform/src/core/Window.cpp": "#include \"core/Window.h\"\n" + function("Create", 40),
    "platform/src/core/Window.h": "#pragma once\n",
    "platform/src/res/Resources.h": "#pragma once\n",
    # A benchmark of the layer lives with it and may use its inside and Qt.
    "platform/bench/console_bench.cpp": '#include "core/Window.h"\n#include <QCoreApplication>\n',
    # Tools and benchmarks of the system stand on the public headers; res/
    # is the repository's res/ where it holds the file.
    "tools/sim/Art.cpp": '#include <windows.h>\n#include "starvane/VirtualPorts.h"\n'
                         '#include "res/skyplot.h"\n#include "resource.h"\n#include <queue>\n',
    "res/skyplot.h": "#pragma once\n",
    "bench/app_bench.cpp": '#include "app/BaseWnd.h"\n#include "starvane/Harness.h"\n',
}

# Each breaks one row of the include table (the layers run one way).
BREACHES = [
    ("nmea/Intake.cpp", '#include "link/CommandWriter.h"\n',
     "nmea/Intake.cpp:1: includes link/CommandWriter.h: nmea/ may not include link/"),
    ("nmea/Reply.cpp", '#include "resource.h"\n',
     "nmea/Reply.cpp:1: includes resource.h: nmea/ may not include res/"),
    ("ui/display/Paint.cpp", '\n#include "link/Link.h"\n',
     "ui/display/Paint.cpp:2: includes link/Link.h"),
    ("ui/display/Offset.cpp", '#include "ui/control/RecordFile.h"\n',
     "ui/display/Offset.cpp:1: includes ui/control/RecordFile.h: ui/display/ may not include "
     "ui/control/"),
    ("link/Reader.cpp", '#include "base/AppMessages.h"\n',
     "link/Reader.cpp:1: includes base/AppMessages.h: link/ may not include base/"),
    ("base/Wnd.cpp", '#include "app/BaseWnd.h"\n',
     "base/Wnd.cpp:1: includes app/BaseWnd.h: base/ may not include app/"),
    ("nmea/ConsoleColor.cpp", "void CBackupDlg::SetConsoleColor(COLORREF color) {\n}\n",
     "nmea/ConsoleColor.cpp:1: defines a member of CBackupDlg"),
    ("app/Reset.cpp", "\nvoid CRestoreDlg::ResetFix() {\n}\n",
     "app/Reset.cpp:2: defines a member of CRestoreDlg"),
    ("app/Main.cpp", '#include "core/Window.h"\n',
     "app/Main.cpp:1: includes core/Window.h from platform/src"),
    # The layer's inside and Qt are out of reach of the system, the tools
    # and the system's benchmarks, res/Resources.h being the layer's.
    ("tools/decode/main.cpp", '#include "app/BaseWnd.h"\n#include "core/Window.h"\n',
     "tools/decode/main.cpp:2: includes core/Window.h from platform/src"),
    ("tools/decode/Png.cpp", "#include <QImage>\n", "tools/decode/Png.cpp:1: includes QImage from Qt"),
    ("tools/hub/Loop.cpp", "#include <QtCore/QTimer>\n",
     "tools/hub/Loop.cpp:1: includes QtCore/QTimer from Qt"),
    ("bench/app_bench.cpp", '#include "platform/src/core/Window.h"\n',
     "bench/app_bench.cpp:1: includes platform/src/core/Window.h from platform/src"),
    ("bench/sentence_bench.cpp", '#include <windows.h>\n#include "res/Resources.h"\n',
     "bench/sentence_bench.cpp:2: includes res/Resources.h from platform/src"),
    ("nmea/Resources.cpp", '#include "res/Resources.h"\n',
     "nmea/Resources.cpp:1: includes res/Resources.h from platform/src"),
    ("ui/display/Paint.cpp", "#include <QPainter>\n",
     "ui/display/Paint.cpp:1: includes QPainter from Qt"),
    ("link/Link.cpp", "#include <windows.h>\n" + function("Reader", 90),
     "link/Link.cpp:2: function of 93 lines"),
    ("platform/src/kernel/Big.cpp", function("Big", 80, "Reason: not the marker"),
     "platform/src/kernel/Big.cpp:2: function of 83 lines"),
]


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True,
                              text=True)
        return done.returncode, done.stderr


class CheckStructureTest(unittest.TestCase):
    def test_a_tree_that_keeps_the_rules_passes(self):
        self.assertEqual(run_check(CLEAN), (0, ""))

    def test_each_planted_breach_is_reported_where_it_is(self):
        for path, text, expected in BREACHES:
            with self.subTest(path=path):
                code, report = run_check(dict(CLEAN, **{path: text}))
                self.assertEqual(code, 1, report)
                self.assertIn("structure: " + expected, report)
                self.assertIn("structure: 1 problem(s)", report)


if __name__ == "__main__":
    unittest.main()
