#include "core/Platform.h"

#include "controls/Controls.h"
#include "core/ClassicStyle.h"
#include "core/Accessibility.h"
#include "core/DialogTemplate.h"
#include "core/Input.h"

#include <QApplication>
#include <QFont>
#include <QString>
#include <QtGlobal>
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace winapi {

namespace {

// The program runs for hours and refills the same structures again and
// again: the console's document grows line by line and is freed when
// full, the display panel composes each paint in a bitmap of that paint's
// size. The allocator's default raises the size from which blocks are
// mapped on their own to the largest block freed so far, so after the
// first large paint such blocks come from the heap, and their ever
// different sizes leave holes there that the heap grows around. A fixed
// limit maps blocks of this size and more on their own: freeing one
// returns its memory at once, and growing one (the console's text) moves
// no other block.
void keepLargeBlocksOutOfTheHeap() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 * 1024);
#endif
}

QtMessageHandler g_nextHandler = nullptr;

// Qt looks for its own files in the standard folders while the application
// starts (the runtime folder among them) and says so on standard error when
// one is missing or unusable. A console program never uses those folders.
void dropStandardFolderNotes(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths: "))) return;
    g_nextHandler(type, context, message);
}

} // namespace

void initializeConsole(int& argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!g_nextHandler) g_nextHandler = qInstallMessageHandler(dropStandardFolderNotes);
    initialize(argc, argv);
}

void initialize(int& argc, char** argv) {
    if (!QApplication::instance()) {
        keepLargeBlocksOutOfTheHeap();
        auto* app = new QApplication(argc, argv);
        // One clear fixed font for every window and control: the layer's
        // stand-in for the "System" font of the dialogs.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        app->setFont(font);
        // Controls drawn the classic Windows way: flat bevels, no gradients.
        // It is also the cheapest style to paint, which counts for the
        // console's scroll bar, repainted as every received line moves it.
        app->setStyle(new ClassicStyle);
        app->setQuitOnLastWindowClosed(false);
    }
    static bool registered = false;
    if (registered) return;
    registered = true;
    registerDialogClass();
    registerStaticClass();
    registerButtonClass();
    registerEditClass();
    registerComboBoxClass();
    registerRichEditClass();
    registerTrackBarClass();
    installInputFilter();
    installAccessibility();
}

} // namespace winapi
