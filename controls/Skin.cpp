/*
 * Holds one engine state for the whole process, reached through State(), that ties the four Skin
 * calls together. ParseSkin turns skin text into a SkinLook, or rejects it at the first line it
 * cannot read. InitSkinEngine must come first, because LoadSkinFile and SetDialogSkin do nothing
 * until the engine has started. SetDialogSkin also needs a loaded look and a QApplication. It
 * installs a DialogSkinner filter on the application once, so dialogs get the look as they are
 * polished, and it applies the look at once to the top-level dialogs that already exist.
 * ExitSkinEngine removes the filter and forgets the look.
 */
#include "Skin.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <utility>

namespace {

// Must be the first line that is neither blank nor a comment, matched exactly and case-sensitively
// after trimming.
constexpr char kSkinMagic[] = "QuorvelSkin 1";
// A skin file is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaximumSkinFileSize = 64 * 1024;
// A dynamic property that marks a window already skinned, so repeated Polish events and the
// SetDialogSkin sweep do not apply the look twice. A look loaded later therefore never reaches
// windows that already carry the mark.
constexpr char kSkinnedProperty[] = "quorvelSkinned";

struct RoleKey {
    const char* key;
    QPalette::ColorRole role;
};

// ParseSkin's seen array is indexed in step with this table, so an entry's position here is also
// its slot there.
constexpr std::array<RoleKey, 14> kRoles{{
    {"Window", QPalette::Window},
    {"WindowText", QPalette::WindowText},
    {"Base", QPalette::Base},
    {"AlternateBase", QPalette::AlternateBase},
    {"Text", QPalette::Text},
    {"Button", QPalette::Button},
    {"ButtonText", QPalette::ButtonText},
    {"Light", QPalette::Light},
    {"Midlight", QPalette::Midlight},
    {"Mid", QPalette::Mid},
    {"Dark", QPalette::Dark},
    {"Shadow", QPalette::Shadow},
    {"Highlight", QPalette::Highlight},
    {"HighlightedText", QPalette::HighlightedText},
}};

// Applies the look to dialog windows as they are polished, just before they
// are first shown, so every dialog of the program gets it.
class DialogSkinner : public QObject {
public:
    // The filter sits on the whole application, so it sees Polish for every object; only QDialogs
    // are skinned. The event is always passed on, never consumed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish) {
            if (auto* dialog = qobject_cast<QDialog*>(watched)) {
                Apply(*dialog);
            }
        }
        return QObject::eventFilter(watched, event);
    }

    // The font is touched only when the skin names a family or a size, and only those fields
    // change. A skin with just PointSize = 8 keeps the dialog's own family.
    static void Apply(QWidget& window) {
        const SkinLook* look = Skin::CurrentLook();
        if (look == nullptr || window.property(kSkinnedProperty).toBool()) {
            return;
        }
        window.setProperty(kSkinnedProperty, true);
        window.setPalette(look->palette);
        if (look->fontFamily || look->fontPointSize) {
            QFont font = window.font();
            if (look->fontFamily) {
                font.setFamily(*look->fontFamily);
            }
            if (look->fontPointSize) {
                font.setPointSize(*look->fontPointSize);
            }
            window.setFont(font);
        }
    }
};

// Shared by every Skin function; started gates loading and skinning, and skinner owns the filter
// installed on the application.
struct EngineState {
    bool started = false;
    QString title;
    std::optional<SkinLook> look;
    std::unique_ptr<DialogSkinner> skinner;
};

EngineState& State() {
    static EngineState state;
    return state;
}

} // namespace

// Lines are trimmed before any test. Keys match case-insensitively, and a later duplicate key
// overwrites an earlier one.
std::optional<SkinLook> ParseSkin(const QString& text) {
    SkinLook look;
    look.palette = QPalette();
    bool sawMagic = false;
    QString section;
    std::array<bool, kRoles.size()> seen{};
    const QStringList lines = text.split(u'\n');
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) {
            continue;
        }
        if (!sawMagic) {
            if (line != QLatin1String(kSkinMagic)) {
                return std::nullopt;
            }
            sawMagic = true;
            continue;
        }
        // Section names are lowercased, so "[Colours]" and "[COLOURS]" both match the "colours"
        // test below.
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']')) {
                return std::nullopt;
            }
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        // Rejects lines with no '=' (index -1) and lines that begin with '=' (index 0, an empty
        // key).
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) {
            return std::nullopt;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // Keys in unknown sections, before any section, or other than Name in [Skin] fall through
        // every branch and are ignored.
        if (section == QStringLiteral("skin") &&
            key.compare(QStringLiteral("Name"), Qt::CaseInsensitive) == 0) {
            look.name = value;
        } else if (section == QStringLiteral("colours")) {
            bool known = false;
            for (std::size_t i = 0; i < kRoles.size(); ++i) {
                if (key.compare(QLatin1String(kRoles[i].key), Qt::CaseInsensitive) != 0) {
                    continue;
                }
                // A colour must start with '#', so a name such as "red" is refused even though
                // QColor could read it. A good colour is set for all three colour groups.
                const QColor colour = QColor::fromString(value);
                if (!value.startsWith(u'#') || !colour.isValid()) {
                    return std::nullopt;
                }
                look.palette.setColor(QPalette::Active, kRoles[i].role, colour);
                look.palette.setColor(QPalette::Inactive, kRoles[i].role, colour);
                look.palette.setColor(QPalette::Disabled, kRoles[i].role, colour);
                seen[i] = true;
                known = true;
            }
            if (!known) {
                return std::nullopt;
            }
        } else if (section == QStringLiteral("font")) {
            // An empty Family fails this test and the PointSize test too, so it reaches the last
            // branch and rejects the whole file.
            if (key.compare(QStringLiteral("Family"), Qt::CaseInsensitive) == 0 &&
                !value.isEmpty()) {
                look.fontFamily = value;
            } else if (key.compare(QStringLiteral("PointSize"), Qt::CaseInsensitive) == 0) {
                bool ok = false;
                const int size = value.toInt(&ok);
                // "0", "73" and "8pt" are all refused; toInt fails on the trailing letters.
                if (!ok || size < 1 || size > 72) {
                    return std::nullopt;
                }
                look.fontPointSize = size;
            } else {
                return std::nullopt;
            }
        }
    }
    if (!sawMagic) {
        return std::nullopt;
    }
    // Every one of the 14 roles must have appeared in [Colours].
    for (bool present : seen) {
        if (!present) {
            return std::nullopt;
        }
    }
    // Disabled controls write in the mid shade so they read as unavailable.
    const QColor disabledText = look.palette.color(QPalette::Active, QPalette::Mid);
    // Overrides the disabled colours that the file gave for these three roles.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        look.palette.setColor(QPalette::Disabled, role, disabledText);
    }
    return look;
}

namespace Skin {

// Calling it again replaces the title but keeps any loaded look.
int InitSkinEngine(const QString& applicationTitle) {
    EngineState& state = State();
    state.started = true;
    state.title = applicationTitle;
    return 1;
}

int LoadSkinFile(const QString& path) {
    EngineState& state = State();
    if (!state.started) {
        return 0;
    }
    QFile file(path);
    // A file that cannot be opened or is larger than 64 KiB leaves the current look untouched.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumSkinFileSize) {
        return 0;
    }
    std::optional<SkinLook> look = ParseSkin(QString::fromUtf8(file.read(kMaximumSkinFileSize)));
    if (!look) {
        return 0;
    }
    state.look = std::move(look);
    return 1;
}

// The window kind is compared case-sensitively; only "Dialog" is accepted.
int SetDialogSkin(const QString& windowKind) {
    EngineState& state = State();
    if (!state.started || !state.look || windowKind != QStringLiteral("Dialog") ||
        qApp == nullptr) {
        return 0;
    }
    // The filter is installed once and stays until ExitSkinEngine, so later calls only sweep the
    // existing dialogs.
    if (!state.skinner) {
        state.skinner = std::make_unique<DialogSkinner>();
        qApp->installEventFilter(state.skinner.get());
    }
    // Dialogs already polished will get no further Polish event, so the top-level ones are skinned
    // here directly.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            DialogSkinner::Apply(*dialog);
        }
    }
    return 1;
}

// Runs whether or not the engine was started, and leaves it needing InitSkinEngine again.
int ExitSkinEngine() {
    EngineState& state = State();
    if (state.skinner && qApp != nullptr) {
        qApp->removeEventFilter(state.skinner.get());
    }
    state.skinner.reset();
    state.look.reset();
    state.started = false;
    state.title.clear();
    return 1;
}

// Points into the engine state; ExitSkinEngine resets that optional, so the pointer must not be
// used after it.
const SkinLook* CurrentLook() {
    const EngineState& state = State();
    return state.look ? &*state.look : nullptr;
}

QString ApplicationTitle() {
    return State().title;
}

} // namespace Skin
