#pragma once

#include "onboarding/Onboarding.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QKeyEvent;

class QScrollArea;
class QVariantAnimation;

namespace corbelia {

class EventMonitor;
class GlassCircle;
class GlassPill;
class OptionRow;
class ShowFade;
class WrappedText;

// The first-run flow over the whole window: a white surface with a centred
// column showing the page of the flow's step, sliding as the flow moves on
// or back, a Back button and a Skip pill at the top, and the keys of the
// flow while it is up (Return goes on, Ctrl+[ goes back, the arrows choose
// on the use and start pages). Every decision is the flow's; the pages only
// show it and call it. Main thread only.
class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingScreen(Onboarding& setup, QWidget* parent = nullptr);
    ~OnboardingScreen() override;

    // The layout values for a window of `size`.
    struct Layout {
        bool compact = false;
        double iconSize = 64;
        double column = 462;
        double top = 83.6;
        double bottom = 83.6;
    };
    static Layout layoutFor(const QSizeF& size);
    // The header's stage of a step, 0 to 3.
    static int stage(Onboarding::Step step);
    // The page shown now and the one sliding away, if any.
    QWidget* page() const { return m_page; }
    bool leaving() const { return m_ghost != nullptr; }
    QLineEdit* nameField() const { return m_nameField; }
    // Whether Back and Skip are shown, or on their way in; a control fading
    // out counts as gone.
    bool backShown() const;
    bool skipShown() const;
    // Where the window's own chrome at the top-left ends: the buttons' pill
    // (106), or the menu words the window shows beside it. Back sits 8.8
    // right of it.
    void setChromeRight(double x);
    // The key monitor's handler; true swallows the event.
    bool handleKey(QKeyEvent* event);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent*) override;

private:
    class Ghost;
    class ListBox;
    void showStep(bool animated);
    void refresh();
    void place();
    void placeTopBar(bool animated = false);
    QWidget* buildPage();
    // Gives the keyboard to the page's chosen row, else its first control.
    void focusPage();
    // Gives it to the row the arrows just chose.
    void focusChoice();

    // The pages and their pieces (OnboardingScreen+Pages.cpp).
    QWidget* profilePage(bool compact, double size);
    QWidget* usePage(bool compact, double size);
    QWidget* startPage(bool compact, double size);
    QWidget* reviewPage(bool compact, double size);
    QWidget* coworkerPage(bool compact, double size);
    QWidget* progressPage(bool compact, double size);
    QWidget* header(QWidget* icon, const QString& title, const QString& subtitle, bool compact, double size,
                    WrappedText** subtitleText = nullptr);
    QWidget* emoji(const QString& emoji, double size);
    WrappedText* footnote(const QString& text);
    // The footnote, or the flow's nudge while the step cannot go on.
    WrappedText* footer(const std::optional<QString>& footnote);
    QWidget* primaryButton(const QString& title, std::function<void()> action);
    void reviewRows(QWidget* box, const MacScan::Proposal::Folder& folder, int depth, std::function<bool()> enabled);
    void toggle(const QString& folderID);
    QWidget* page(const std::vector<QWidget*>& blocks, const std::vector<double>& spaces);

    Onboarding& m_setup;
    Layout m_layout;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QPointer<QWidget> m_page;
    Ghost* m_ghost = nullptr;
    double m_offset = 0;
    QVariantAnimation* m_arrive = nullptr;
    GlassCircle* m_back;
    GlassPill* m_skip;
    ShowFade* m_backFade;
    ShowFade* m_skipFade;
    EventMonitor* m_keys = nullptr;
    QPointer<QLineEdit> m_nameField;
    // The rows of the page's one choice, in order.
    std::vector<QPointer<OptionRow>> m_choices;
    Onboarding::Step m_shown;
    // The stage the header's bar showed on the page before, which the new
    // page's bar grows from; none when the page comes without a transition.
    std::optional<int> m_stageBefore;
    double m_chromeRight = 22 + 84;
    // What the page updates in place when the flow changes.
    std::vector<std::function<void()>> m_refreshers;
};

} // namespace corbelia
