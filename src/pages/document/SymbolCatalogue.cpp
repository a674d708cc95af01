/*
 * Turns constant tables of icon names into the lists and lookups that an icon picker and its
 * search work from, and resolves a stored icon value to a system symbol. The tables build on one
 * another in one direction: aliases and leading names give the picker list, that list gives the
 * labels, and labels, extra words and symbols together give the search text that search() scans.
 * Each is a function-local static, filled on first call and constant afterwards, so callers may
 * keep the returned references. A new dependency must not close a circle, since re-entering a
 * static while it is being initialised is undefined behaviour.
 */
#include "pages/document/SymbolCatalogue.h"

#include "interface/Symbols.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace corbelia::SymbolCatalogue {

namespace {

// One row of a constant table, pointing at string literals. The value is a system symbol in the
// alias table and a run of search words in the keyword table.
struct Pair {
    const char16_t* name;
    const char16_t* value;
};

// Every name with the system symbol it is drawn as. Names that share a
// symbol (Anchor2 and Ship, Terminal and AppWindowTerminal, ...) are offered
// once in the picker and still resolve.
constexpr Pair aliases[] = {
        {u"Activity", u"waveform.path.ecg"},
        {u"Airplay", u"airplayvideo"},
        {u"Airpods", u"airpods"},
        {u"AlarmClock", u"alarm"},
        {u"Alien", u"face.dashed"},
        {u"AmericanFootball", u"football"},
        {u"Anchor", u"sailboat"},
        {u"Anchor2", u"ferry"},
        {u"AppWindow", u"macwindow"},
        {u"AppWindowTerminal", u"apple.terminal"},
        {u"Archive", u"archivebox"},
        {u"At", u"at"},
        {u"Atom", u"atom"},
        {u"AudioLines", u"waveform"},
        {u"Award", u"rosette"},
        {u"BabyBoy", u"figure.child"},
        {u"BabyGirl", u"figure.child.circle"},
        {u"Banknote", u"banknote"},
        {u"Baseball", u"baseball"},
        {u"Basketball", u"basketball"},
        {u"Battery", u"battery.100percent"},
        {u"Bed", u"bed.double"},
        {u"BedDouble", u"bed.double.circle"},
        {u"BedSingle", u"sofa"},
        {u"Bell", u"bell"},
        {u"BellRing", u"bell.and.waves.left.and.right"},
        {u"Bike", u"bicycle"},
        {u"Bin", u"trash"},
        {u"Bin2", u"xmark.bin"},
        {u"Bird", u"bird"},
        {u"Bitcoin", u"bitcoinsign.circle"},
        {u"Book", u"book.closed"},
        {u"Bookmark", u"bookmark"},
        {u"BookOpen", u"book"},
        {u"Bot", u"gearshape.2"},
        {u"Bot2", u"brain.head.profile"},
        {u"Bottle", u"waterbottle"},
        {u"Boy", u"person.crop.circle"},
        {u"Brain", u"brain"},
        {u"BrainSparkles", u"brain.filled.head.profile"},
        {u"BrickWall", u"square.grid.3x3.square"},
        {u"Briefcase", u"briefcase"},
        {u"Broadcast", u"antenna.radiowaves.left.and.right"},
        {u"Broom", u"bubbles.and.sparkles"},
        {u"Bug", u"ladybug"},
        {u"Building", u"building"},
        {u"Buildings", u"building.2"},
        {u"Cable", u"cable.connector"},
        {u"Cake", u"birthday.cake"},
        {u"Calculator", u"plusminus.circle"},
        {u"Calendar", u"calendar"},
        {u"CalendarCheck", u"calendar.badge.checkmark"},
        {u"CalendarSparkles", u"calendar.badge.checkmark"},
        {u"Camera", u"camera"},
        {u"Car", u"car"},
        {u"Cast", u"tv.and.mediabox"},
        {u"Cctv", u"video.circle"},
        {u"ChartArea", u"chart.line.uptrend.xyaxis"},
        {u"ChartBar", u"chart.bar"},
        {u"ChartCandlestick", u"chart.bar.xaxis"},
        {u"ChartLine", u"chart.xyaxis.line"},
        {u"ChartNetwork", u"point.3.connected.trianglepath.dotted"},
        {u"ChartPie", u"chart.pie"},
        {u"ChartTreeMap", u"square.grid.2x2.fill"},
        {u"ChartWaterfall", u"chart.bar.doc.horizontal"},
        {u"Clock", u"clock"},
        {u"Cloud", u"cloud"},
        {u"CloudMoon", u"cloud.moon"},
        {u"CloudRain", u"cloud.rain"},
        {u"Clouds", u"smoke"},
        {u"CloudSun", u"cloud.sun"},
        {u"Code", u"chevron.left.forwardslash.chevron.right"},
        {u"Coffee", u"cup.and.saucer"},
        {u"Coins", u"dollarsign.circle"},
        {u"Compass", u"safari"},
        {u"Copy", u"doc.on.doc"},
        {u"Cpu", u"cpu"},
        {u"CreditCard", u"creditcard"},
        {u"CricketBat", u"cricket.ball"},
        {u"Crown", u"crown"},
        {u"Database", u"cylinder.split.1x2"},
        {u"DollarSign", u"dollarsign"},
        {u"Door", u"door.left.hand.closed"},
        {u"DoorOpen", u"door.left.hand.open"},
        {u"Droplet", u"drop"},
        {u"Droplets", u"humidity"},
        {u"Ear", u"ear"},
        {u"Earbuds", u"earbuds"},
        {u"Earth", u"globe.europe.africa"},
        {u"Easel", u"easel.fill"},
        {u"Euro", u"eurosign"},
        {u"Eye", u"eye"},
        {u"FaceAngry", u"face.dashed"},
        {u"FaceFrown", u"hand.thumbsdown"},
        {u"FaceLaugh", u"face.smiling.inverse"},
        {u"FaceNeutral", u"face.dashed"},
        {u"FaceSmile", u"face.smiling"},
        {u"File", u"doc"},
        {u"FileAudio", u"waveform"},
        {u"FileCode", u"doc.text.below.ecg"},
        {u"FileImage", u"photo"},
        {u"FileSpreadsheet", u"tablecells"},
        {u"FileText", u"doc.text"},
        {u"FileVideo", u"film.stack"},
        {u"Film", u"film"},
        {u"Filter", u"line.3.horizontal.decrease"},
        {u"Flag", u"flag"},
        {u"FlagChequered", u"flag.checkered"},
        {u"Flame", u"flame"},
        {u"FlaskConical", u"flask"},
        {u"Flower", u"camera.macro"},
        {u"Folder", u"folder"},
        {u"FolderOpen", u"folder.badge.gearshape"},
        {u"Folders", u"rectangle.stack"},
        {u"FolderTree", u"list.bullet.indent"},
        {u"GalleryHorizontal", u"photo.on.rectangle"},
        {u"Gamepad", u"gamecontroller"},
        {u"Gauge", u"gauge.with.dots.needle.67percent"},
        {u"Gift", u"gift"},
        {u"Girl", u"figure.stand.dress"},
        {u"GitBranch", u"arrow.triangle.branch"},
        {u"GitFork", u"tuningfork"},
        {u"GitMerge", u"arrow.triangle.merge"},
        {u"Globe", u"globe"},
        {u"GolfHole", u"figure.golf"},
        {u"GraduationCap", u"graduationcap"},
        {u"Hammer", u"hammer"},
        {u"Handbag", u"handbag"},
        {u"HandHeart", u"hand.raised.heart"},
        {u"HandOpen", u"hand.raised"},
        {u"HardDrive", u"externaldrive"},
        {u"HatGlasses", u"eyeglasses"},
        {u"Headphones", u"headphones"},
        {u"Headset", u"headset"},
        {u"Heart", u"heart"},
        {u"Hearts", u"suit.heart.fill"},
        {u"HockeySticks", u"figure.hockey"},
        {u"Home", u"house"},
        {u"Hourglass", u"hourglass"},
        {u"Humidity", u"humidity"},
        {u"IdCard", u"person.text.rectangle"},
        {u"Image", u"photo"},
        {u"Images", u"photo.stack"},
        {u"Inbox", u"tray"},
        {u"IndianRupee", u"indianrupeesign"},
        {u"JapaneseYen", u"yensign"},
        {u"Key", u"key"},
        {u"Keyboard", u"keyboard"},
        {u"KeyRound", u"key.horizontal"},
        {u"Language", u"character.bubble"},
        {u"Laptop", u"laptopcomputer"},
        {u"LaptopSmartphone", u"laptopcomputer.and.iphone"},
        {u"Layers", u"square.3.layers.3d"},
        {u"LayoutDashboard", u"rectangle.3.group"},
        {u"Leaf", u"leaf"},
        {u"Lifebuoy", u"lifepreserver"},
        {u"Lightbulb", u"lightbulb"},
        {u"List", u"list.bullet"},
        {u"ListMusic", u"music.note.list"},
        {u"ListOrdered", u"list.number"},
        {u"Lock", u"lock"},
        {u"Lungs", u"lungs"},
        {u"Mail", u"envelope"},
        {u"MailOpen", u"envelope.open"},
        {u"Map", u"map"},
        {u"Mars", u"person.crop.circle"},
        {u"Megaphone", u"megaphone"},
        {u"Message", u"bubble.left"},
        {u"Messages", u"bubble.left.and.bubble.right"},
        {u"MessageSquare", u"text.bubble"},
        {u"Mic", u"mic"},
        {u"Milestone", u"signpost.right"},
        {u"Monitor", u"display"},
        {u"Moon", u"moon"},
        {u"MoonStar", u"moon.stars"},
        {u"MusicNote", u"music.note"},
        {u"Navigation", u"location.north"},
        {u"Package", u"shippingbox"},
        {u"Paintbrush", u"paintbrush"},
        {u"PaintRoller", u"paintbrush.pointed"},
        {u"Palette", u"paintpalette"},
        {u"PaperBag", u"bag"},
        {u"Paperclip", u"paperclip"},
        {u"Parasol", u"beach.umbrella"},
        {u"Pen", u"pencil"},
        {u"PencilRuler", u"pencil.and.ruler"},
        {u"PenLine", u"pencil.line"},
        {u"Phone", u"iphone"},
        {u"PhoneCall", u"phone"},
        {u"Pig", u"pawprint"},
        {u"PiggyBank", u"building.columns"},
        {u"Pin", u"mappin"},
        {u"Plane", u"airplane"},
        {u"PlaneLanding", u"airplane.arrival"},
        {u"PlaneTakeoff", u"airplane.departure"},
        {u"Plug", u"powerplug"},
        {u"Podcast", u"dot.radiowaves.left.and.right"},
        {u"PoundSterling", u"sterlingsign"},
        {u"Printer", u"printer"},
        {u"QrCode", u"qrcode"},
        {u"Radar", u"dot.radiowaves.up.forward"},
        {u"Radio", u"radio"},
        {u"Receipt", u"scroll"},
        {u"Recycle", u"arrow.3.trianglepath"},
        {u"RefreshCw", u"arrow.clockwise"},
        {u"Reply", u"arrowshape.turn.up.left"},
        {u"ReplyAll", u"arrowshape.turn.up.left.2"},
        {u"Rocket", u"paperplane"},
        {u"Route", u"point.topleft.down.to.point.bottomright.curvepath"},
        {u"ScanQrCode", u"qrcode.viewfinder"},
        {u"Scissors", u"scissors"},
        {u"Search", u"magnifyingglass"},
        {u"Send", u"paperplane"},
        {u"Server", u"server.rack"},
        {u"Settings", u"gearshape"},
        {u"Shapes", u"square.on.circle"},
        {u"Share", u"square.and.arrow.up"},
        {u"Shield", u"shield"},
        {u"Ship", u"ferry"},
        {u"Shirt", u"tshirt"},
        {u"ShoppingBag", u"bag"},
        {u"ShoppingCart", u"cart"},
        {u"Smartphone", u"iphone"},
        {u"Snowflake", u"snowflake"},
        {u"SoccerBall", u"soccerball"},
        {u"Sofa", u"sofa"},
        {u"Soup", u"takeoutbag.and.cup.and.straw"},
        {u"Sparkle", u"sparkle"},
        {u"Sparkles", u"sparkles"},
        {u"Star", u"star"},
        {u"StarShooting", u"star.circle"},
        {u"StickyNote", u"note.text"},
        {u"StickyNotes", u"rectangle.stack"},
        {u"Store", u"storefront"},
        {u"Sun", u"sun.max"},
        {u"Sunrise", u"sunrise"},
        {u"Sunset", u"sunset"},
        {u"SwatchBook", u"swatchpalette"},
        {u"SwissFranc", u"francsign.circle"},
        {u"Table", u"tablecells"},
        {u"Tablet", u"ipad"},
        {u"Tag", u"tag"},
        {u"TagHorizontalEnd", u"tag"},
        {u"TagHorizontalStart", u"tag.circle"},
        {u"Tape", u"recordingtape"},
        {u"TennisBall", u"tennisball"},
        {u"Terminal", u"apple.terminal"},
        {u"TestTube", u"testtube.2"},
        {u"Thermometer", u"thermometer.medium"},
        {u"ThumbsDown", u"hand.thumbsdown"},
        {u"ThumbsUp", u"hand.thumbsup"},
        {u"Timer", u"timer"},
        {u"Toolbox", u"wrench.and.screwdriver"},
        {u"TrafficLight", u"light.beacon.max"},
        {u"Train", u"tram"},
        {u"TreeDeciduous", u"tree"},
        {u"TreePalm", u"beach.umbrella"},
        {u"TrendingUp", u"chart.line.uptrend.xyaxis"},
        {u"Trophy", u"trophy"},
        {u"Truck", u"truck.box"},
        {u"Umbrella", u"umbrella"},
        {u"Unlock", u"lock.open"},
        {u"UsbDrive", u"mediastick"},
        {u"User", u"person"},
        {u"Users", u"person.2"},
        {u"Venus", u"figure.stand.dress"},
        {u"Video", u"video"},
        {u"Volume", u"speaker.wave.2"},
        {u"Wallet", u"wallet.bifold"},
        {u"WalletCards", u"wallet.pass"},
        {u"Wand", u"wand.and.stars"},
        {u"Watch", u"applewatch"},
        {u"Wifi", u"wifi"},
        {u"Wind", u"wind"},
        {u"WindTurbine", u"fanblades"},
        {u"Wrench", u"wrench.adjustable"},
        {u"Zap", u"bolt"},
};

// Extra search words for some of the names; a name without a row simply has none. A row takes
// effect in the search only if its name is spelt as in the alias table and is offered by the
// picker. The words may be in mixed case, since the search text is lower-cased as a whole.
constexpr Pair keywords[] = {
        {u"Plane", u"flight airplane fly travel"},
        {u"PlaneTakeoff", u"departure takeoff flight"},
        {u"PlaneLanding", u"arrival landing flight"},
        {u"Map", u"itinerary route"},
        {u"Compass", u"explore"},
        {u"Globe", u"world international"},
        {u"Earth", u"world planet"},
        {u"Bed", u"hotel stay sleep"},
        {u"BedDouble", u"hotel room"},
        {u"Home", u"house stay airbnb"},
        {u"Ship", u"cruise ferry boat"},
        {u"TreePalm", u"beach tropical island holiday"},
        {u"Sun", u"summer weather"},
        {u"Snowflake", u"winter ski"},
        {u"Camera", u"photo sights"},
        {u"Coffee", u"cafe"},
        {u"Receipt", u"expenses bill"},
        {u"Wallet", u"money budget"},
        {u"Coins", u"money budget cost"},
        {u"Banknote", u"money budget cash"},
        {u"CreditCard", u"payment pay"},
        {u"Calendar", u"dates itinerary schedule plan"},
        {u"Clock", u"time hours"},
        {u"Briefcase", u"work bag luggage"},
        {u"Pin", u"location place spot"},
        {u"Route", u"directions way"},
        {u"Gift", u"souvenir present"},
        {u"Heart", u"favourite love"},
        {u"Star", u"favourite"},
        {u"Sofa", u"lounge"},
        {u"Shirt", u"clothes packing"},
        {u"Language", u"translate"},
};

// The order here is the order shown, and it also decides which of several names for one symbol is
// offered, because the picker list keeps the first it meets. Names should come from the alias
// table: one that is missing there would still be listed, but with an empty symbol line in its
// search text.
constexpr const char16_t* leading[] = {
        u"Plane", u"PlaneTakeoff", u"PlaneLanding", u"Map", u"Compass", u"Globe", u"Earth", u"Bed", u"BedDouble",
        u"Home", u"Ship", u"Train", u"Car", u"Bike", u"TreePalm", u"Umbrella", u"Sun", u"Sunset", u"Snowflake",
        u"Camera", u"Coffee", u"Receipt", u"Wallet", u"Calendar", u"Clock", u"Briefcase", u"Pin", u"Route",
        u"Milestone", u"Gift", u"Star", u"Heart", u"Flag", u"Sofa", u"Shirt"
};

// With no length given, fromUtf16 reads up to the terminating null, so the tables need no sizes.
QString text(const char16_t* s) {
    return QString::fromUtf16(s);
}

// Taking the array by reference lets N follow the table, so a row can be added without updating a
// count. QHash::insert replaces an existing value, so if a name stood in two rows the later one
// would win.
template <size_t N>
QHash<QString, QString> hashOf(const Pair (&pairs)[N]) {
    QHash<QString, QString> t;
    for (const Pair& p : pairs)
        t.insert(text(p.name), text(p.value));
    return t;
}

} // namespace

// Keeps the order of the alias table, which the hash built from the same rows cannot do; code that
// needs a defined order starts from this list.
const QStringList& allSymbolNames() {
    static const QStringList names = [] {
        QStringList list;
        for (const Pair& p : aliases)
            list << text(p.name);
        return list;
    }();
    return names;
}

// Keys keep their case, so a lookup for "plane" does not find "Plane". Several keys may map to one
// symbol, which means the table cannot be turned round to get a single name for a symbol.
const QHash<QString, QString>& symbolAliases() {
    static const QHash<QString, QString> table = hashOf(aliases);
    return table;
}

// Holds a part of the names only, so a lookup has to cope with a missing key; the search text
// takes the empty string that value() returns then.
const QHash<QString, QString>& symbolKeywords() {
    static const QHash<QString, QString> table = hashOf(keywords);
    return table;
}

const QStringList& leadingSymbolNames() {
    static const QStringList names = [] {
        QStringList list;
        for (const char16_t* n : leading)
            list << text(n);
        return list;
    }();
    return names;
}

// Joins the leading names and the sorted rest, then walks them once and keeps a name only if its
// symbol has not been taken. The names dropped here remain valid for symbolName(), so a page that
// already stores one still resolves, but they get no label and no search text.
const QStringList& pickerSymbolNames() {
    static const QStringList names = [] {
        const QStringList& lead = leadingSymbolNames();
        QStringList rest;
        // Leading names are left out of the rest so that sorting cannot move them from their
        // chosen places.
        for (const QString& n : allSymbolNames())
            if (!lead.contains(n)) rest << n;
        // By code values, case and all: "BookOpen" before "Bookmark".
        std::sort(rest.begin(), rest.end());
        QStringList list;
        QSet<QString> taken;
        // The leading names come first and therefore win a shared symbol: Ship takes "ferry", so
        // Anchor2 is skipped later. Among the rest the sort decides: Alien takes "face.dashed"
        // ahead of FaceAngry and FaceNeutral.
        for (const QString& n : lead + rest) {
            // A name without an alias counts as its own symbol, so it is compared by its name
            // rather than sharing one empty key with others like it.
            const QString symbol = symbolAliases().value(n, n);
            if (taken.contains(symbol)) continue;
            taken.insert(symbol);
            list << n;
        }
        return list;
    }();
    return names;
}

// Works by position in the name, not by a word list: a space goes in where a lower-case letter
// meets a capital or a digit, and where a digit meets a letter. "PlaneTakeoff" becomes "Plane
// Takeoff" and "Bin2" becomes "Bin 2", while a run of capitals would stay together.
QString spacedSymbolLabel(const QString& name) {
    // Both alternatives are made of lookarounds and match an empty stretch between two characters,
    // so the replacement inserts a space and removes nothing.
    static const QRegularExpression boundary(QStringLiteral("(?<=[a-z])(?=[A-Z0-9])|(?<=[0-9])(?=[A-Za-z])"));
    QString label = name;
    return label.replace(boundary, QStringLiteral(" "));
}

// Covers the names in the picker list and no others; for another name a caller has to supply a
// fallback or call spacedSymbolLabel() itself.
const QHash<QString, QString>& symbolLabels() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const QString& n : pickerSymbolNames())
            t.insert(n, spacedSymbolLabel(n));
        return t;
    }();
    return table;
}

// PlaneTakeoff, for example, gets "plane takeoff", "departure takeoff flight" and "airplane
// departure" on its three lines. A name without extra words keeps an empty middle line.
const QHash<QString, QString>& symbolSearchText() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const QString& n : pickerSymbolNames()) {
            const QString label = symbolLabels().value(n, n);
            const QString words = symbolKeywords().value(n);
            // Dots become spaces so that a symbol's parts can be typed as ordinary words:
            // "airplane.departure" is found by "airplane departure".
            const QString symbol = symbolAliases().value(n).replace(u'.', u' ');
            // The line breaks keep a match from running out of one part into the next: "takeoff
            // departure" does not match PlaneTakeoff, though the first line ends with one word and
            // the second begins with the other. Lower-casing here has to go with that in
            // normalisedQuery(), since the comparison itself minds case.
            t.insert(n, (label + u'\n' + words + u'\n' + symbol).toLower());
        }
        return t;
    }();
    return table;
}

// The catalogue is asked first, so a catalogue name wins over a system symbol spelt the same.
// "Plane" gives "airplane" from the table; "airplane" is no key there and goes on to the system
// symbol check, which returns it unchanged if it passes.
std::optional<QString> symbolName(const QString& value) {
    if (const auto it = symbolAliases().constFind(value); it != symbolAliases().constEnd()) return *it;
    // An empty value is settled here as no symbol, without asking the symbol check.
    if (!value.isEmpty() && Symbols::isSymbol(value)) return value;
    return std::nullopt;
}

// Moves two indexes inwards over blanks and copies what lies between. A tab, a space, "sun", a
// space and a line break lose just the first two characters: the line break at the end is not a
// blank, so the space before it stays too.
QString trimBlanks(const QString& query) {
    // QChar::isSpace() also accepts line and paragraph breaks, vertical tab, form feed and the
    // next-line character, so these are taken out again one by one. QString::trimmed() would strip
    // them as well and cannot stand in for this.
    auto blank = [](QChar c) {
        return c == u'\t' || (c.isSpace() && c != u'\n' && c != u'\r' && c != QChar::LineSeparator &&
                               c != QChar::ParagraphSeparator && c != QChar(0x0b) && c != QChar(0x0c) &&
                               c != QChar(0x85));
    };
    qsizetype from = 0;
    qsizetype to = query.size();
    while (from < to && blank(query.at(from)))
        ++from;
    // Stopping at from, not at 0, keeps the length from going negative: for a query of blanks
    // alone the first loop has already reached the end, and the result is empty.
    while (to > from && blank(query.at(to - 1)))
        --to;
    return query.mid(from, to - from);
}

// Blanks inside the query stay as typed, so two spaces between words will not match the single
// space in a label.
QString normalisedQuery(const QString& query) {
    return trimBlanks(query).toLower();
}

// The query is looked for as one piece anywhere in a name's search text, not word by word: "plane
// takeoff" finds PlaneTakeoff, while "takeoff plane" does not. Matches within words count, and
// extra words count like the label, so "planet" finds Earth. Walking the picker list keeps its
// order, as there is no ranking.
QStringList search(const QString& query) {
    const QString wanted = normalisedQuery(query);
    if (wanted.isEmpty()) return pickerSymbolNames();
    QStringList found;
    for (const QString& n : pickerSymbolNames()) {
        // Looked up without inserting or copying, since this runs for each listed name on every
        // query.
        const auto it = symbolSearchText().constFind(n);
        if (it != symbolSearchText().constEnd() && it->contains(wanted)) found << n;
    }
    return found;
}

} // namespace corbelia::SymbolCatalogue
