/*
 * Keeps the state of the first run's connection step: whether the command-line tool is installed
 * and signed in, and whether a key is saved. The key is read from the keychain at once, while the
 * other two are looked up on a pool thread and handed back to the main thread. Each change ends in
 * `changed()`, the signal that tells listeners to read the state again.
 */
#include "onboarding/Onboarding.h"

#include "coworker/Keychain.h"
#include "coworker/runner/CoworkerRunner.h"
#include "interface/Announcer.h"
#include "platform/PlatformWords.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThreadPool>

namespace corbelia {

QString Onboarding::keyHint()
{
    return QStringLiteral("Paste an Anthropic API key. It starts with ") + keyPrefix() + u'.';
}

QString Onboarding::keySaveFailure()
{
    return platformWords(QStringLiteral("Couldn’t save the key in your Keychain. Try again."));
}

bool Onboarding::signedIn(const QString& settingsPath)
{
    QFile file(settingsPath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // A missing, unreadable or malformed file counts as not signed in, since a failed parse leaves
    // a document that is no object.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // The key counts whatever it holds: a sign-out removes it, not its value.
    return document.isObject() && document.object().contains(QStringLiteral("oauthAccount"));
}

bool Onboarding::keyAccepted(const QString& key)
{
    if (!key.startsWith(keyPrefix())) return false;
    // Counted as the person sees characters, not as UTF-16 units.
    qsizetype characters = 0;
    for (const QChar c : key) {
        if (c.isSpace()) return false;
        // A character outside the basic plane takes two units, and skipping the low one counts it
        // once. The prefix is part of the 21.
        if (!c.isLowSurrogate()) ++characters;
    }
    return characters >= 21;
}

void Onboarding::resetConnection()
{
    m_keyDraft.clear();
    m_keyAsked = false;
    m_chordTried = false;
    m_keyProblem.reset();
}

void Onboarding::refreshConnection(bool keepSignIn)
{
    // An empty value means not known yet. It also differs from both answers, so the next result is
    // sure to be announced as a change.
    if (!keepSignIn) m_claudeSignedIn.reset();
    m_keySaved = Keychain::value(Keychain::apiKeyName).has_value();
    Q_EMIT changed();
    QPointer<Onboarding> self(this);
    // Finding the tool may ask the login shell, and reading the settings
    // file is disk work: both stay off the main thread. Checks may overlap;
    // each writes what it found, so the last to finish wins.
    QThreadPool::globalInstance()->start([self] {
        const bool installed = CoworkerRunner::findAgentBinary().has_value();
        // `self` is looked into only on the main thread, where the object may have gone by then.
        // The two answers are posted separately, so the first needn't wait for the file.
        QMetaObject::invokeMethod(qApp, [self, installed] {
            if (!self || self->m_claudeInstalled == installed) return;
            self->m_claudeInstalled = installed;
            Q_EMIT self->changed();
        });
        const bool signedIn = Onboarding::signedIn(QDir::homePath() + QStringLiteral("/.claude.json"));
        QMetaObject::invokeMethod(qApp, [self, signedIn] {
            if (!self || self->m_claudeSignedIn == signedIn) return;
            self->m_claudeSignedIn = signedIn;
            Q_EMIT self->changed();
        });
    });
}

void Onboarding::setKeyProblem(const std::optional<QString>& problem)
{
    // The same problem twice in a row is announced once.
    if (problem == m_keyProblem) return;
    m_keyProblem = problem;
    if (problem) Announcer::announce(*problem);
}

void Onboarding::saveKey()
{
    const QString key = m_keyDraft.trimmed();
    if (!keyAccepted(key)) {
        setKeyProblem(keyHint());
        Q_EMIT changed();
        return;
    }
    // On failure the draft stays, so the person can try again without pasting anew.
    if (!Keychain::save(key, Keychain::apiKeyName)) {
        setKeyProblem(keySaveFailure());
        Q_EMIT changed();
        return;
    }
    m_keyDraft.clear();
    setKeyProblem(std::nullopt);
    m_keySaved = true;
    Q_EMIT changed();
}

void Onboarding::forgetKey()
{
    Keychain::remove(Keychain::apiKeyName);
    m_keyDraft.clear();
    setKeyProblem(std::nullopt);
    // Set before the refresh, whose `changed()` then shows both the missing key and the question
    // for a new one.
    m_keyAsked = true;
    refreshConnection(false);
}

void Onboarding::noteChordTried()
{
    if (m_step != Step::coworker || m_chordTried) return;
    m_chordTried = true;
    Q_EMIT changed();
}

void Onboarding::setKeyAsked(bool asked)
{
    if (asked == m_keyAsked) return;
    m_keyAsked = asked;
    Q_EMIT changed();
}

void Onboarding::setKeyDraft(const QString& draft)
{
    if (draft == m_keyDraft) return;
    m_keyDraft = draft;
    Q_EMIT changed();
}

} // namespace corbelia
