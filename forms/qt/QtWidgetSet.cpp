/*
 * Shows the controls as Qt widgets and carries the user's input back to them. CreatePeer picks a
 * peer by the control's class; the peer makes its widget inside the parent's widget and is then
 * told that every aspect changed. Later changes arrive through TQtPeer::Changed, which handles
 * place and font itself and leaves the rest to the Apply of each kind of peer. In return, Qt
 * signals lead to TMemo::TextEdited and TButton::Click. A QApplication must exist before the first
 * widget, so the widget set is constructed before any peer.
 */
#include "forms/qt/QtWidgetSet.h"

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <utility>

#include "forms/Forms.h"
#include "forms/StdCtrls.h"
#include "platform/Platform.h"

namespace aafpack {
namespace {

// Qt's text widgets use a single "\n" between lines, so "a\r\nb" becomes "a\nb". Without this, the
// memo peer's comparisons would find multi-line text different from what the widget holds.
QString ToQString(const std::u16string& s) {
  QString text = QString::fromStdU16String(s);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

QString AnsiToQString(const std::string& s) {
  return ToQString(platform::AnsiToWide(s));
}

QColor ToQColor(TColor color, const QPalette& palette) {
  const auto c = static_cast<std::uint32_t>(color);
  if (IsSystemColor(color)) {
    // The low byte is the system index. Four indexes have a palette role of their own; the others
    // share the window background.
    switch (c & 0xFF) {
      case 5:
        return palette.color(QPalette::Base);
      case 8:
        return palette.color(QPalette::Text);
      case 15:
        return palette.color(QPalette::Button);
      case 18:
        return palette.color(QPalette::ButtonText);
      default:
        return palette.color(QPalette::Window);
    }
  }
  // Red is in the low byte, so clNavy, 0x800000, becomes red 0, green 0, blue 128.
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QFont ToQFont(const TFont& font) {
  const QString name = QString::fromStdU16String(font.Name());
  QFont f(name);
  // The system picks a substitute for a face it lacks; the hint says what kind.
  if (name.contains(QLatin1String("Courier"), Qt::CaseInsensitive) ||
      name.contains(QLatin1String("Mono"), Qt::CaseInsensitive)) {
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
  } else {
    f.setStyleHint(QFont::SansSerif);
  }
  // Qt needs a pixel size above 0, so the sign is dropped and 0 becomes 1; the default height of
  // -11 gives 11 pixels.
  f.setPixelSize(std::max(1, font.Height() < 0 ? -font.Height() : font.Height()));
  f.setBold(font.Style().Contains(fsBold));
  f.setItalic(font.Style().Contains(fsItalic));
  f.setUnderline(font.Style().Contains(fsUnderline));
  f.setStrikeOut(font.Style().Contains(fsStrikeOut));
  return f;
}

class TQtPeer : public TControlPeer {
 public:
  TQtPeer(TControl& control, QWidget* widget) : control_(control), widget_(widget) {}
  // Qt deletes child widgets along with their parent, so this widget may be gone already. The
  // QPointer is then null, and deleting null does nothing.
  ~TQtPeer() override { delete widget_.data(); }
  QWidget* Widget() const { return widget_; }

  // Tab order is passed on to the parent's peer, which passes it on in turn while it has a parent
  // itself, so a nested control's change climbs to the form.
  void Changed(TControlAspects aspects) override {
    if (!widget_) return;
    if (aspects.Contains(caBounds) && control_.Parent())
      widget_->setGeometry(control_.Left(), control_.Top(), control_.Width(), control_.Height());
    if (aspects.Contains(caFont)) widget_->setFont(ToQFont(*control_.Font()));
    // Comes after the geometry and the font because a label that sizes itself must measure with
    // the new font and override the size just set.
    Apply(aspects);
    // The form orders the focus among its controls.
    if (aspects.Contains(caTabOrder) && control_.Parent())
      if (TControlPeer* form = control_.Parent()->Peer()) form->Changed({caTabOrder});
  }

 protected:
  // Brings the aspects that only this kind of control has in step.
  virtual void Apply(TControlAspects aspects) = 0;
  // The palette's `role` in the control's colour.
  void ApplyColor(QPalette::ColorRole role) {
    // Changes one role in a copy of the palette, so the widget's other colours stay as they are.
    QPalette palette = widget_->palette();
    palette.setColor(role, ToQColor(control_.Color(), palette));
    widget_->setPalette(palette);
  }
  // Static because derived constructors call it to make the widget before their TQtPeer base
  // exists. The parent's peer must have been made by then, or the widget gets no parent.
  static QWidget* ParentWidget(const TControl& c) {
    return c.Parent() ? TQtWidgetSet::WidgetOf(*c.Parent()) : nullptr;
  }
  TControl& control_;
  QPointer<QWidget> widget_;
};

class TFormPeer : public TQtPeer {
 public:
  explicit TFormPeer(TForm& form) : TQtPeer(form, new QWidget(nullptr, Qt::Window)), form_(form) {
    widget_->setAutoFillBackground(true);
    // The place is set only here: Changed moves just the controls that have a parent, so later
    // bounds changes resize the form but leave it where the user put it.
    widget_->move(form.Left(), form.Top());
  }

 private:
  void Apply(TControlAspects aspects) override {
    if (aspects.Contains(caBorderStyle)) {
      Qt::WindowFlags flags = Qt::Window;
      // These two styles get a title bar and a close button but no minimize or maximize button.
      const bool dialog = form_.BorderStyle() == bsDialog || form_.BorderStyle() == bsToolWindow;
      if (dialog)
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
      // Setting the flags hides a window that is showing, so it is done only when they differ.
      if (widget_->windowFlags() != flags) widget_->setWindowFlags(flags);
    }
    if (aspects.Contains(caBounds) || aspects.Contains(caBorderStyle)) {
      if (form_.BorderStyle() == bsSizeable || form_.BorderStyle() == bsSizeToolWin) {
        // setFixedSize in the other branch pins the minimum and maximum to one size; both must be
        // released before a form that becomes sizeable can be resized.
        widget_->setMinimumSize(0, 0);
        widget_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        widget_->resize(form_.ClientWidth(), form_.ClientHeight());
      } else {
        widget_->setFixedSize(form_.ClientWidth(), form_.ClientHeight());
      }
    }
    if (aspects.Contains(caText)) widget_->setWindowTitle(ToQString(form_.Caption()));
    if (aspects.Contains(caColor)) ApplyColor(QPalette::Window);
    if (aspects.Contains(caTabOrder)) {
      // The tab order is the controls' TabOrder; the first takes the focus.
      QWidget* previous = nullptr;
      // Links neighbours pairwise: for A, B and C it sets A before B, then B before C.
      for (TWinControl* c : form_.TabList()) {
        QWidget* w = TQtWidgetSet::WidgetOf(*c);
        // A control whose peer is not in place yet has no widget; the controls on either side are
        // linked directly.
        if (!w) continue;
        if (previous)
          QWidget::setTabOrder(previous, w);
        else
          w->setFocus();
        previous = w;
      }
    }
  }
  TForm& form_;
};

class TLabelPeer : public TQtPeer {
 public:
  explicit TLabelPeer(TLabel& label)
      : TQtPeer(label, new QLabel(ParentWidget(label))), label_(label) {
    // Qt keeps a child hidden when it is added to a parent already on the screen, so it is shown
    // explicitly.
    Widget()->show();
  }

 private:
  void Apply(TControlAspects aspects) override {
    auto* w = static_cast<QLabel*>(Widget());
    if (aspects.Contains(caText)) {
      // By default QLabel guesses whether its text is markup; a caption such as "<b>" must appear
      // as written.
      w->setTextFormat(Qt::PlainText);
      w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      w->setText(ToQString(label_.Caption()));
    }
    if (aspects.Contains(caWordWrap)) w->setWordWrap(label_.WordWrap());
    if (aspects.Contains(caColor)) {
      // A label shows its own colour only where it differs from its parent's.
      w->setAutoFillBackground(label_.Parent() && label_.Color() != label_.Parent()->Color());
      ApplyColor(QPalette::Window);
    }
    // Runs last, since text, wrapping and font all affect the fitted size. Only the widget is
    // resized; the control keeps its own Width and Height.
    if (label_.AutoSize() && (aspects.Contains(caText) || aspects.Contains(caFont) ||
                              aspects.Contains(caBounds) || aspects.Contains(caWordWrap)))
      w->adjustSize();
  }
  TLabel& label_;
};

class TMemoPeer : public TQtPeer {
 public:
  explicit TMemoPeer(TMemo& memo)
      : TQtPeer(memo, new QPlainTextEdit(ParentWidget(memo))), memo_(memo) {
    auto* w = static_cast<QPlainTextEdit*>(Widget());
    // Tab moves to the next control instead of entering a tab character.
    w->setTabChangesFocus(true);
    // Also told of the text that Apply sets: only a text that differs from the
    // memo's is the user's.
    QObject::connect(w, &QPlainTextEdit::textChanged, w, [this, w] {
      const QString text = w->toPlainText();
      if (text != AnsiToQString(memo_.Lines()->Text())) memo_.TextEdited(text.toStdU16String());
    });
    w->show();
  }

 private:
  void Apply(TControlAspects aspects) override {
    auto* w = static_cast<QPlainTextEdit*>(Widget());
    if (aspects.Contains(caWordWrap))
      w->setLineWrapMode(memo_.WordWrap() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    if (aspects.Contains(caScrollBars)) {
      const bool vertical = memo_.ScrollBars() == ssVertical || memo_.ScrollBars() == ssBoth;
      const bool horizontal = memo_.ScrollBars() == ssHorizontal || memo_.ScrollBars() == ssBoth;
      w->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
      w->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
    if (aspects.Contains(caColor)) ApplyColor(QPalette::Base);
    if (aspects.Contains(caText)) {
      const QString text = AnsiToQString(memo_.Lines()->Text());
      // setPlainText resets the cursor and the undo history, so it is skipped when the widget
      // shows this text already.
      if (w->toPlainText() != text) w->setPlainText(text);
    }
  }
  TMemo& memo_;
};

class TButtonPeer : public TQtPeer {
 public:
  explicit TButtonPeer(TButton& button)
      : TQtPeer(button, new QPushButton(ParentWidget(button))), button_(button) {
    auto* w = static_cast<QPushButton*>(Widget());
    w->setAutoDefault(true);  // Enter clicks the focused button, as Space does
    // DispatchEvent shows what the handler raises, because an exception must not travel through
    // Qt's event loop.
    QObject::connect(w, &QPushButton::clicked, w,
                     [this] { DispatchEvent(button_, [this] { button_.Click(); }); });
    w->show();
    w->raise();
  }

 private:
  void Apply(TControlAspects aspects) override {
    if (aspects.Contains(caText))
      static_cast<QPushButton*>(Widget())->setText(ToQString(button_.Caption()));
  }
  TButton& button_;
};

}  // namespace

// Gives the reason why no display can be reached, or nothing when none is found; it opens no
// connection, so an empty result is no proof that one would succeed. A platform other than xcb, or
// a Wayland display, ends the check before DISPLAY is looked at.
std::optional<std::string> MissingDisplay() {
  // A variable that is set but empty counts as not set.
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::optional<std::string>(value) : std::nullopt;
  };
  if (const auto platform = set("QT_QPA_PLATFORM"); platform && !platform->starts_with("xcb"))
    return std::nullopt;
  if (set("WAYLAND_DISPLAY")) return std::nullopt;
  const auto display = set("DISPLAY");
  if (!display) return "DISPLAY is not set";
  // ":N" or ":N.S" is the local server N, listening on its socket.
  if (display->front() == ':') {
    // For ":10.0" the dot is at 3, so two characters from position 1 give "10". Without a dot the
    // count is huge and substr stops at the end: ":1" gives "1".
    const std::string number = display->substr(1, display->find('.') - 1);
    std::error_code error;
    // With the error code, a failed lookup returns false instead of throwing and so counts as no
    // server.
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + number, error))
      return "no X server is listening at " + *display;
  }
  return std::nullopt;
}

namespace {

// While a QApplication is made: the first thing Qt said about its platform
// plugin, and where a fatal message goes instead of Qt's abort.
TQtWidgetSet::TNoDisplay g_no_display = nullptr;
std::string g_platform_reason;

// Of the messages that are not fatal, only the first from a "qt.qpa" category is kept; the others
// are dropped while this handler is installed.
void PlatformMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const std::string message = text.toStdString();
  if (type != QtFatalMsg) {
    if (g_platform_reason.empty() && context.category &&
        std::string_view(context.category).starts_with("qt.qpa"))
      g_platform_reason = message;
    return;
  }
  // The recorded reason is preferred; failing that, the first line of the fatal message is used.
  // The callback should not return, since Qt aborts once the handler of a fatal message does.
  g_no_display(g_platform_reason.empty() ? message.substr(0, message.find('\n'))
                                         : g_platform_reason);
}

}  // namespace

TQtWidgetSet::TQtWidgetSet(int argc, char** argv, TNoDisplay noDisplay) : argc_(argc) {
  // A process can have only one QApplication; one that exists already is used and not owned here.
  if (QApplication::instance()) return;
  if (!noDisplay) {
    // QApplication keeps a reference to the count it is given, so it gets the member argc_ and not
    // the parameter, which ends with the constructor.
    app_ = std::make_unique<QApplication>(argc_, argv);
    return;
  }
  // The callback and the empty reason must be in place before the handler is installed, as the
  // QApplication constructor may report at once. The previous handler returns right after it.
  g_no_display = noDisplay;
  g_platform_reason.clear();
  const QtMessageHandler previous = qInstallMessageHandler(PlatformMessage);
  app_ = std::make_unique<QApplication>(argc_, argv);
  qInstallMessageHandler(previous);
}

TQtWidgetSet::~TQtWidgetSet() = default;

std::unique_ptr<TControlPeer> TQtWidgetSet::CreatePeer(TControl& control) {
  static const TPeerFactory<TQtPeer> factories[] = {
      PeerFactory<TForm, TFormPeer, TQtPeer>(), PeerFactory<TLabel, TLabelPeer, TQtPeer>(),
      PeerFactory<TMemo, TMemoPeer, TQtPeer>(), PeerFactory<TButton, TButtonPeer, TQtPeer>()};
  // The search climbs from the control's class to its bases, so a form derived from TForm gets a
  // TFormPeer.
  const auto* factory = FindPeerFactory(factories, control);
  if (!factory) return nullptr;
  auto peer = factory->Make(control);
  // Done here and not in the TQtPeer constructor, where the derived Apply cannot be reached yet.
  peer->Changed(kAllAspects);
  return peer;
}

QWidget* TQtWidgetSet::WidgetOf(const TControl& control) {
  // Gives null for a control without a peer, since a dynamic_cast of null is null, and for a peer
  // of another kind.
  auto* peer = dynamic_cast<TQtPeer*>(control.Peer());
  return peer ? peer->Widget() : nullptr;
}

void TQtWidgetSet::Run(TForm& mainForm) {
  if (QWidget* w = WidgetOf(mainForm)) {
    w->show();
    // Blocks until the application quits, by default when its last window closes. Without a
    // widget, Run returns at once.
    QApplication::exec();
  }
}

void TQtWidgetSet::MessageBox(const TForm* owner, const std::string& caption,
                              const std::string& text) {
  QMessageBox box(QMessageBox::Critical, AnsiToQString(caption), AnsiToQString(text),
                  QMessageBox::Ok, owner ? WidgetOf(*owner) : nullptr);
  // Blocks until the user answers, so the box can live on the stack.
  box.exec();
}

}  // namespace aafpack
