#pragma once

#include "interface/Animated.h"

#include <QWidget>
#include <optional>

class QLineEdit;

namespace corbelia {

class AccentButton;
class AnimationPump;
class GlassField;
class GlassSecondaryButton;
class Onboarding;
class ShowFade;
class WrappedText;

// The card on the coworker page that connects the coworker: the Claude
// Code row (found, signed in, or what to do), the API key field with Save
// and Remove, and the ChatGPT row that is still to come. It holds no
// connection logic: it shows the flow's connection state and calls it.
class AIRow : public QWidget {
    Q_OBJECT
public:
    AIRow(Onboarding& setup, bool compact, QWidget* parent = nullptr);

    // What of the flow's connection the card shows.
    struct State {
        bool installed = false;
        std::optional<bool> signedIn;
        bool keySaved = false;
        bool keyAsked = false;
        static State of(const Onboarding& setup);
        bool connected() const { return installed && (keySaved || signedIn == true); }
    };
    enum class Trailing { getClaudeCode, connected, spinner, nothing };
    enum class Below { otherVendors, askLinkAndOtherVendors, keySave, keySaveAndRemove };
    static bool showsKeyField(const State& state);
    // The status line under "Claude".
    static QString status(const State& state);
    static Trailing trailing(const State& state);
    static Below below(const State& state);
    // The address "Get Claude Code" opens: the setting "claudeCodeDownloadURL"
    // when it is a secure web address, else the vendor's page.
    static QString downloadAddress();

    // The card's height follows its content; while it moves from one state
    // to the next it gives the page the height it has reached.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    bool resizing() const { return m_grow.running(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    class Mark;
    class Connected;
    class Spinner;
    class Soon;
    class Edge;
    class AskLink;
    void refresh();
    // The content's own height at `width`, as it stands now.
    int naturalHeight(int width) const;
    int shownHeight(int natural) const;

    Onboarding& m_setup;
    bool m_compact;
    // The content, laid out at its own height and clipped by the card while
    // the card's height moves; the card's border is drawn over it.
    QWidget* m_body;
    Edge* m_edge;
    // 0 to 1 from the height the card had when its state changed.
    Animated m_grow{1};
    int m_fromHeight = 0;
    AnimationPump* m_pump;
    std::optional<State> m_last;
    bool m_askClicked = false;
    WrappedText* m_status;
    AccentButton* m_get;
    Connected* m_connected;
    ShowFade* m_connectedFade;
    Spinner* m_spinner;
    QWidget* m_keySection;
    ShowFade* m_keySectionFade;
    QLineEdit* m_key;
    GlassField* m_keyChrome;
    GlassSecondaryButton* m_remove;
    WrappedText* m_keyNote;
    QWidget* m_askLink;
    ShowFade* m_askLinkFade;
    QWidget* m_divider;
    ShowFade* m_dividerFade;
    QWidget* m_chatGPT;
    ShowFade* m_chatGPTFade;
};

} // namespace corbelia
