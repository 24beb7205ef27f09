// RICHEDIT: the Rich Edit 1.0 subset the console needs: a multi-line,
// non-wrapping, vertically scrolling text area (read-only with ES_READONLY)
// whose text is inserted at the selection with the character format set
// last (EM_REPLACESEL, EM_SETCHARFORMAT), counted in lines
// (EM_GETLINECOUNT) and replaced as a whole by SetWindowTextW.
//
// The text lives in the view's own line store (ConsoleView): a line
// appended costs a string append and a colour run, and the view lays out
// and paints once a frame. Character formats are converted from their
// records once and reused.
#include <richedit.h>

#include "controls/ConsoleAccessible.h"
#include "controls/ConsoleView.h"
#include "controls/Controls.h"
#include "core/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <cmath>
#include <cstddef>
#include <chrono>
#include <cstring>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace winapi {

namespace {

// Character heights are in twips; the layer draws at 96 dpi, 15 twips a pixel.
constexpr int kTwipsPerPixel = 15;
// The bytes of a CHARFORMATW that carry meaning (the record without its
// trailing padding).
constexpr size_t kCharFormatBytes =
    offsetof(CHARFORMATW, szFaceName) + sizeof(CHARFORMATW::szFaceName);
// What the format keeps of the record beyond what Qt shows.
constexpr int kFaceProperty = QTextFormat::UserProperty + 1;  // the face name as given
constexpr int kTwipsProperty = QTextFormat::UserProperty + 2; // the height as given
constexpr int kOffsetProperty = QTextFormat::UserProperty + 3;
constexpr DWORD kSupportedMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT |
                                 CFM_PROTECTED | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_OFFSET |
                                 CFM_CHARSET;

QString faceOf(const CHARFORMATW& cf) {
    int n = 0;
    while (n < LF_FACESIZE && cf.szFaceName[n])
        ++n;
    return QString::fromUtf16(cf.szFaceName, n);
}

// The font family that shows a face: "System" is the layer's stand-in font.
// A console that is cleared when full frees its whole document, text and
// layouts, at once. The allocator keeps such freed pages mapped, scattered
// between live blocks, so over hours the resident memory would creep up to
// its high-water mark; this hands them back to the system, at most every
// few seconds (it walks the heap).
void returnFreedMemory() {
#ifdef __GLIBC__
    static std::chrono::steady_clock::time_point last{};
    auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::seconds(5)) return;
    last = now;
    malloc_trim(0);
#endif
}

QString familyFor(const QString& face, const QFont& standIn) {
    return face.compare(QStringLiteral("System"), Qt::CaseInsensitive) == 0 || face.isEmpty()
               ? standIn.family()
               : face;
}

class RichEditControl : public Control {
  public:
    explicit RichEditControl(ConsoleView* view) : m_view(view) {}

    ConsoleView* view() const { return m_view; }

    void textChanged(Window& w) override {
        if (!m_view) return;
        m_view->setPlainText(toQString(w.text), insertIndex());
        returnFreedMemory();
    }

    // Windows reports paragraph ends as CR LF.
    void syncTextFromWidget(Window& w) override {
        if (m_view) w.text = fromQString(m_view->plainText(u"\r\n"));
    }

    // The text replaces the selection (at the end of the text, with an empty
    // selection there, it is appended) in the format set last.
    LRESULT replaceSelection(LPCWSTR text) {
        if (!m_view) return 0;
        QStringView t = text ? QStringView(text) : QStringView();
        if (t.isEmpty() && !m_view->hasSelection()) return 0;
        m_view->replaceSelection(t, insertIndex());
        return 0;
    }

    LRESULT lineCount() const { return m_view ? m_view->lines().lineCount() : 1; }

    LRESULT setCharFormat(WPARAM scope, const CHARFORMATW* cf) {
        if (!m_view || !cf || cf->cbSize < sizeof(CHARFORMATW)) return 0;
        if (scope & SCF_ALL) {
            const QTextCharFormat change = converted(QTextCharFormat(), *cf);
            m_view->changeAllFormats([&](const QTextCharFormat& f) {
                QTextCharFormat merged = f;
                merged.merge(change);
                return merged;
            });
            setInsertFormat(*cf);
            return 1;
        }
        if (scope & SCF_SELECTION) {
            if (m_view->hasSelection()) {
                const QTextCharFormat change = converted(QTextCharFormat(), *cf);
                m_view->setFormatOfSelection([&](int index) {
                    QTextCharFormat merged = m_view->format(index);
                    merged.merge(change);
                    return m_view->formatIndex(merged);
                });
            } else {
                setInsertFormat(*cf); // an empty selection: the next insertion
            }
            return 1;
        }
        // SCF_DEFAULT: the format of new text.
        m_default = converted(m_default, *cf);
        setInsertFormat(*cf);
        return 1;
    }

    LRESULT getCharFormat(WPARAM scope, CHARFORMATW* cf) {
        if (!m_view || !cf || cf->cbSize < sizeof(CHARFORMATW)) return 0;
        QTextCharFormat f = m_default;
        if (scope & SCF_SELECTION) {
            f = m_view->hasSelection()
                    ? m_view->format(m_view->lines().formatAt(m_view->selectionStart()))
                    : m_insert;
        }
        describe(f, cf);
        return cf->dwMask;
    }

    void setSelection(int start, int end) {
        if (!m_view) return;
        const auto length = static_cast<int>(m_view->lines().length());
        if (start < 0) {
            m_view->select(m_view->caret(), m_view->caret()); // -1: no selection, the caret stays
            return;
        }
        if (end < 0 || end > length) end = length;
        m_view->select(std::min(start, length), end);
    }

    LRESULT getSelection(DWORD* start, DWORD* end) {
        if (!m_view) return 0;
        auto s = static_cast<DWORD>(m_view->selectionStart());
        auto e = static_cast<DWORD>(m_view->selectionEnd());
        if (start) *start = s;
        if (end) *end = e;
        return MAKELONG(std::min<DWORD>(s, 0xFFFF), std::min<DWORD>(e, 0xFFFF));
    }

  private:
    // The view's index of the insertion format, asked again when the view
    // renumbered its formats.
    int insertIndex() {
        if (m_insertIndex < 0 || m_indexGeneration != m_view->formatGeneration()) {
            m_insertIndex = m_view->formatIndex(m_insert);
            m_indexGeneration = m_view->formatGeneration();
            // The cached conversion that gave m_insert keeps the index too.
            for (Cached& entry : m_cache)
                if (entry.id == m_insertId && m_insertId != 0) {
                    entry.viewIndex = m_insertIndex;
                    entry.viewGeneration = m_indexGeneration;
                }
        }
        return m_insertIndex;
    }

    // The format `cf` describes, on top of `base`.
    QTextCharFormat converted(QTextCharFormat f, const CHARFORMATW& cf) const {
        DWORD mask = cf.dwMask;
        if (mask & CFM_BOLD)
            f.setFontWeight((cf.dwEffects & CFE_BOLD) ? QFont::Bold : QFont::Normal);
        if (mask & CFM_ITALIC) f.setFontItalic((cf.dwEffects & CFE_ITALIC) != 0);
        if (mask & CFM_UNDERLINE) f.setFontUnderline((cf.dwEffects & CFE_UNDERLINE) != 0);
        if (mask & CFM_STRIKEOUT) f.setFontStrikeOut((cf.dwEffects & CFE_STRIKEOUT) != 0);
        if ((mask & CFM_SIZE) && cf.yHeight > 0) {
            int pixels =
                std::max(1, static_cast<int>(std::lround(double(cf.yHeight) / kTwipsPerPixel)));
            f.setProperty(QTextFormat::FontPixelSize, pixels);
            f.setProperty(kTwipsProperty, static_cast<int>(cf.yHeight));
        }
        if (mask & CFM_COLOR) {
            if (cf.dwEffects & CFE_AUTOCOLOR)
                f.clearForeground();
            else
                f.setForeground(QColor(GetRValue(cf.crTextColor), GetGValue(cf.crTextColor),
                                       GetBValue(cf.crTextColor)));
        }
        if (mask & CFM_FACE) {
            QString face = faceOf(cf);
            f.setProperty(kFaceProperty, face);
            f.setFontFamilies(
                QStringList{familyFor(face, m_view ? m_view->font() : QApplication::font())});
        }
        if (mask & CFM_OFFSET) f.setProperty(kOffsetProperty, static_cast<int>(cf.yOffset));
        return f;
    }

    void describe(const QTextCharFormat& f, CHARFORMATW* cf) const {
        QFont font = m_view ? m_view->font() : QApplication::font();
        cf->dwMask = kSupportedMask;
        DWORD effects = 0;
        if (f.fontWeight() >= QFont::Bold) effects |= CFE_BOLD;
        if (f.fontItalic()) effects |= CFE_ITALIC;
        if (f.fontUnderline()) effects |= CFE_UNDERLINE;
        if (f.fontStrikeOut()) effects |= CFE_STRIKEOUT;
        if (f.hasProperty(QTextFormat::ForegroundBrush)) {
            QColor c = f.foreground().color();
            cf->crTextColor = RGB(c.red(), c.green(), c.blue());
        } else {
            effects |= CFE_AUTOCOLOR;
            cf->crTextColor = RGB(0, 0, 0);
        }
        cf->dwEffects = effects;
        if (f.hasProperty(kTwipsProperty))
            cf->yHeight = f.intProperty(kTwipsProperty);
        else if (f.hasProperty(QTextFormat::FontPixelSize))
            cf->yHeight = f.intProperty(QTextFormat::FontPixelSize) * kTwipsPerPixel;
        else
            cf->yHeight = (font.pixelSize() > 0 ? font.pixelSize() : 12) * kTwipsPerPixel;
        cf->yOffset = f.hasProperty(kOffsetProperty) ? f.intProperty(kOffsetProperty) : 0;
        cf->bCharSet = 0;        // ANSI_CHARSET
        cf->bPitchAndFamily = 0; // DEFAULT_PITCH | FF_DONTCARE
        QString face = f.hasProperty(kFaceProperty) ? f.stringProperty(kFaceProperty)
                                                    : QStringLiteral("System");
        int n = static_cast<int>(std::min<qsizetype>(face.size(), LF_FACESIZE - 1));
        std::memset(cf->szFaceName, 0, sizeof cf->szFaceName);
        std::memcpy(cf->szFaceName, face.utf16(), static_cast<size_t>(n) * sizeof(WCHAR));
    }

    // Sets the insertion format from a record, reusing the converted format
    // when the same record was applied on the same base before: the console
    // switches between a few colours line by line.
    void setInsertFormat(const CHARFORMATW& cf) {
        for (const Cached& entry : m_cache) {
            if (entry.baseId == m_insertId && std::memcmp(&entry.raw, &cf, kCharFormatBytes) == 0) {
                m_insert = entry.format;
                m_insertId = entry.id;
                m_insertIndex = entry.viewIndex;
                m_indexGeneration = entry.viewGeneration;
                return;
            }
        }
        if (m_cache.size() >= 32) m_cache.clear();
        Cached entry;
        std::memcpy(&entry.raw, &cf, kCharFormatBytes);
        entry.baseId = m_insertId;
        entry.format = converted(m_insert, cf);
        // A result equal to one made before keeps that one's id, so that
        // alternating colours settle on two ids whose records are all
        // cached, instead of a new id (and a miss) for every line.
        entry.id = 0;
        for (const Cached& made : m_cache)
            if (made.format == entry.format) entry.id = made.id;
        if (entry.id == 0) entry.id = ++m_nextId;
        m_cache.push_back(entry);
        m_insert = entry.format;
        m_insertId = entry.id;
        m_insertIndex = -1;
    }

    struct Cached {
        CHARFORMATW raw{};
        int baseId = 0;
        int id = 0;
        QTextCharFormat format;
        int viewIndex = -1; // the view's index of `format` (-1: not asked yet)
        int viewGeneration = 0;
    };

    QPointer<ConsoleView> m_view;
    QTextCharFormat m_default; // empty: the widget's font and colour
    QTextCharFormat m_insert;  // the format of the next insertion
    int m_insertId = 0;        // 0: m_insert is not a cached result
    int m_nextId = 0;
    int m_insertIndex = -1; // the view's index of m_insert; -1: to be asked
    int m_indexGeneration = 0;
    std::vector<Cached> m_cache;
};

RichEditControl* richEditOf(HWND hwnd) {
    Window* w = findWindow(hwnd);
    return w ? dynamic_cast<RichEditControl*>(w->control.get()) : nullptr;
}

QWidget* createRichEditWidget(Window& w, QWidget* parent) {
    auto* view = new ConsoleView(parent);
    view->setReadOnly((w.style & ES_READONLY) != 0);
    view->setFrameStyle((w.style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
    view->setVerticalScrollBarPolicy((w.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                            : Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy((w.style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                              : Qt::ScrollBarAlwaysOff);
    // Characters the font lacks are drawn as its empty box instead of from
    // a fallback font. The console shows garbled receiver bytes (0x80-0xFF
    // become U+FF80-U+FFFF), and the first of them would otherwise load a
    // large CJK font (some 2.5 MB resident) to draw what is noise anyway.
    // Receiver text needs no shaping (no ligatures, no kerning).
    QFont font = view->font();
    font.setStyleStrategy(
        QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging | QFont::PreferNoShaping));
    view->setFont(font);
    auto control = std::make_unique<RichEditControl>(view);
    if (!w.text.empty()) control->textChanged(w);
    w.control = std::move(control);
    return view;
}

QAccessibleInterface* consoleAccessibleFactory(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<ConsoleView*>(object)) return createConsoleAccessible(view);
    return nullptr;
}

LRESULT CALLBACK richEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    RichEditControl* c = richEditOf(hwnd);
    if (!c || !c->view()) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL |
               ((GetWindowLongW(hwnd, GWL_STYLE) & ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
    case EM_REPLACESEL: return c->replaceSelection(reinterpret_cast<LPCWSTR>(lParam));
    case EM_GETLINECOUNT: return c->lineCount();
    case EM_SETCHARFORMAT:
        return c->setCharFormat(wParam, reinterpret_cast<const CHARFORMATW*>(lParam));
    case EM_GETCHARFORMAT: return c->getCharFormat(wParam, reinterpret_cast<CHARFORMATW*>(lParam));
    case EM_SETSEL:
        c->setSelection(static_cast<int>(static_cast<intptr_t>(wParam)),
                        static_cast<int>(static_cast<intptr_t>(lParam)));
        return 0;
    case EM_GETSEL:
        return c->getSelection(reinterpret_cast<DWORD*>(wParam), reinterpret_cast<DWORD*>(lParam));
    case EM_SETREADONLY: c->view()->setReadOnly(wParam != 0); return TRUE;
    case WM_SETFOCUS:
        // Sent by code it changes nothing: the keyboard focus moves only
        // through SetFocus or the user's click.
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

void registerRichEditClass() {
    registerBuiltinClass(u"RICHEDIT", richEditProc, createRichEditWidget);
    QAccessible::installFactory(consoleAccessibleFactory);
}

} // namespace winapi
