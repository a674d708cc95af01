#include "office/ReadGate.h"
#include "office/slides/Deck.h"
#include "office/word/DocxReader.h"
#include "office/word/PackageCheck.h"
#include "platform/ZipArchive.h"
#include "SlidePackage.h"
#include "WordPackage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace corbelia;

namespace {


// A read on a worker thread that holds its pass until it is let go.
class HeldRead {
public:
    explicit HeldRead(qint64 weight)
        : m_thread([this, weight] {
              const ReadGate::Pass pass(weight);
              m_entered = true;
              m_release.get_future().wait();
          })
    {
    }
    ~HeldRead()
    {
        letGo();
        m_thread.join();
    }
    bool entered() const { return m_entered; }
    void letGo()
    {
        if (!m_let) m_release.set_value();
        m_let = true;
    }

private:
    std::promise<void> m_release;
    bool m_let = false;
    std::atomic<bool> m_entered{false};
    std::thread m_thread;
};

// Waits, without a clock, until the gate has `count` reads waiting and
// the entered reads are in.
void settle(int count, const std::initializer_list<const HeldRead*>& in = {})
{
    for (;;) {
        bool ready = ReadGate::waiting() == count;
        for (const HeldRead* read : in) ready = ready && read->entered();
        if (ready) return;
        std::this_thread::yield();
    }
}

} // namespace

// Large reads on workers queue in arrival order until the reads in flight
// leave room for them; a read that would fit is not let past one waiting
// before it.
TEST(ReadGate, LargeReadsWaitInTurnForRoom)
{
    auto first = std::make_unique<HeldRead>(ReadGate::room * 3 / 5);
    settle(0, {first.get()});
    EXPECT_EQ(ReadGate::inFlight(), ReadGate::room * 3 / 5);

    auto whole = std::make_unique<HeldRead>(ReadGate::room * 3);
    settle(1);
    auto beside = std::make_unique<HeldRead>(ReadGate::room / 4);
    settle(2);
    EXPECT_FALSE(whole->entered());
    EXPECT_FALSE(beside->entered()) << "a later read went past one waiting before it";

    first.reset();
    settle(1, {whole.get()});
    // Heavier than the whole room, it runs alone and counts as the room.
    EXPECT_EQ(ReadGate::inFlight(), ReadGate::room);
    EXPECT_FALSE(beside->entered());

    whole.reset();
    settle(0, {beside.get()});
    EXPECT_EQ(ReadGate::inFlight(), ReadGate::room / 4);
    beside.reset();
    EXPECT_EQ(ReadGate::inFlight(), 0);
}

// A read whose caller gives it up while it waits leaves the line at once,
// told so and counting nothing, and the reads behind it keep their turns.
TEST(ReadGate, AReadGivenUpLeavesTheLine)
{
    auto full = std::make_unique<HeldRead>(ReadGate::room);
    settle(0, {full.get()});
    std::atomic<bool> unwanted{false};
    std::atomic<bool> givenUp{false};
    std::thread waiter([&] {
        const ReadGate::GiveUp giveUp(unwanted);
        const ReadGate::Pass pass(ReadGate::room);
        givenUp = pass.givenUp();
    });
    settle(1);
    auto behind = std::make_unique<HeldRead>(ReadGate::room);
    settle(2);

    unwanted = true;
    ReadGate::wake();
    waiter.join();
    EXPECT_TRUE(givenUp);
    settle(1);
    EXPECT_EQ(ReadGate::inFlight(), ReadGate::room);
    EXPECT_FALSE(behind->entered());

    full.reset();
    settle(0, {behind.get()});
    behind.reset();
    EXPECT_EQ(ReadGate::inFlight(), 0);

    // Given up before it asks, a read never waits at all.
    const HeldRead holder(ReadGate::room);
    settle(0, {&holder});
    std::thread([&] {
        const ReadGate::GiveUp giveUp(unwanted);
        EXPECT_TRUE(ReadGate::Pass(ReadGate::room).givenUp());
    }).join();
}

// What never waits, with the room full: a read below the light weight, an
// inner read of a thread whose outer pass fills the room, and any read on
// the main thread (which counts all the same). A read that waited here would
// never end.
TEST(ReadGate, WhatGoesByAFullRoom)
{
    struct Case {
        const char* name;
        std::function<void()> read;
    };
    const std::vector<Case> cases = {
        {"light", [] { const ReadGate::Pass pass(ReadGate::lightWeight - 1); }},
        {"nested", [] {
             const ReadGate::Pass outer(ReadGate::room);
             const ReadGate::Pass inner(ReadGate::room);
             EXPECT_EQ(ReadGate::inFlight(), ReadGate::room);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<HeldRead> full;
        if (std::string(c.name) != "nested") {
            full = std::make_unique<HeldRead>(ReadGate::room);
            settle(0, {full.get()});
        }
        std::thread(c.read).join();
        EXPECT_EQ(ReadGate::waiting(), 0);
    }
    {
        const HeldRead full(ReadGate::room);
        settle(0, {&full});
        const ReadGate::Pass onMain(ReadGate::lightWeight);
        EXPECT_EQ(ReadGate::inFlight(), ReadGate::room + ReadGate::lightWeight);
    }
    EXPECT_EQ(ReadGate::inFlight(), 0);

    // Two reads that fit the room together run together.
    const HeldRead half(ReadGate::room / 2);
    const HeldRead other(ReadGate::room / 2);
    settle(0, {&half, &other});
    EXPECT_EQ(ReadGate::inFlight(), ReadGate::room);
}

// Every reader of large packages takes its turn: behind a read that fills
// the room it waits, and once the room is free it reads the file, which is
// large but sound, whole.
TEST(ReadGate, ReadersOfLargePackagesTakeTheirTurn)
{
    QString paragraphs;
    for (int i = 0; i < 40'000; ++i)
        paragraphs += QStringLiteral("<w:p><w:r><w:t>Paragraph %1 of a long report</w:t></w:r></w:p>").arg(i);
    const QByteArray word = test::wordPackage(paragraphs);
    QString shapes;
    for (int i = 0; i < 12'000; ++i)
        shapes += QStringLiteral("<p:sp><p:nvSpPr><p:cNvPr id=\"%1\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>"
                                 "<p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:t>shape %1</a:t></a:r></a:p></p:txBody></p:sp>")
                      .arg(i + 2);
    test::SlidePackage deck;
    deck.slides = {shapes};
    const QByteArray slides = deck.bytes();

    struct Case {
        const char* name;
        QByteArray bytes;
        std::function<bool(const QByteArray&)> read;
    };
    const std::vector<Case> cases = {
        {"word", word,
         [](const QByteArray& bytes) {
             const auto opened = DocxReader::open(bytes);
             return opened && DocxReader::blocks(*opened).size() == 40'000;
         }},
        {"slide", slides,
         [](const QByteArray& bytes) {
             const auto opened = Deck::open(bytes);
             return opened && !opened->image(0, 200).isNull();
         }},
        {"package check", word, [](const QByteArray& bytes) { return !PackageCheck::refusesBytes(bytes); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ZipArchive> zip = ZipArchive::open(c.bytes);
        ASSERT_TRUE(zip);
        ASSERT_GE(ReadGate::weightOf(*zip), ReadGate::lightWeight);
        auto full = std::make_unique<HeldRead>(ReadGate::room);
        settle(0, {full.get()});
        std::atomic<bool> done{false}, read{false};
        std::thread reader([&] {
            read = c.read(c.bytes);
            done = true;
        });
        settle(1);
        EXPECT_FALSE(done);
        full.reset();
        reader.join();
        EXPECT_TRUE(read);
        EXPECT_EQ(ReadGate::inFlight(), 0);
    }
}
