#pragma once

#include <QWidget>
#include <optional>

class QLineEdit;

namespace corbelia {

class AccentButton;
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
    QLineEdit* keyField() const { return m_key; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    class Mark;
    class Connected;
    class Spinner;
    class Soon;
    void refresh();

    Onboarding& m_setup;
    bool m_compact;
    WrappedText* m_status;
    AccentButton* m_get;
    Connected* m_connected;
    ShowFade* m_connectedFade;
    Spinner* m_spinner;
    QWidget* m_keySection;
    QLineEdit* m_key;
    GlassField* m_keyChrome;
    GlassSecondaryButton* m_remove;
    WrappedText* m_keyNote;
    QWidget* m_askLink;
    QWidget* m_divider;
    QWidget* m_chatGPT;
};

} // namespace corbelia
