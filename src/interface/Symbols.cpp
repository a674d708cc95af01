#include "interface/Symbols.h"

#include "interface/Fonts.h"
#include "interface/KeptLines.h"
#include "platform/Log.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QPainter>
#include <QTextLayout>
#include <map>
#include <memory>
#include <tuple>

namespace corbelia::Symbols {

namespace {

constexpr char16_t kFallback = 0xe836;  // radio_button_unchecked: a quiet ring

const QHash<QString, char16_t>& table()
{
    // Names with no fitting Material glyph map to kFallback on purpose.
    static const QHash<QString, char16_t> t = {
        {QStringLiteral("photo"), 0xe410},
        // The first run's pages.
        {QStringLiteral("checkmark.circle.fill"), 0xe86c},
        {QStringLiteral("circle"), 0xe836},
        {QStringLiteral("square.dashed"), 0xe3c2},
        {QStringLiteral("command"), 0xe312},
        {QStringLiteral("doc.text.magnifyingglass"), 0xe880},
        {QStringLiteral("arrow.right"), 0xe5c8},
        // Block kinds and the page editor's menus.
        {QStringLiteral("text.document"), 0xe8d2},
        {QStringLiteral("list.bullet"), 0xe241},
        {QStringLiteral("list.number"), 0xe242},
        {QStringLiteral("checklist"), 0xe834},
        {QStringLiteral("text.quote"), 0xe244},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), 0xe86f},
        // The marks of the formatting bubble.
        {QStringLiteral("bold"), 0xe238},
        {QStringLiteral("italic"), 0xe23f},
        {QStringLiteral("strikethrough"), 0xe257},
        {QStringLiteral("at"), 0xe0e6},
        {QStringLiteral("plus.square"), 0xe146},
        {QStringLiteral("arrow.triangle.2.circlepath"), 0xe627},
        {QStringLiteral("scissors"), 0xe14e},
        {QStringLiteral("document.on.document"), 0xe14d},
        {QStringLiteral("document.on.clipboard"), 0xe14f},
        {QStringLiteral("selection.pin.in.out"), 0xe162},
        {QStringLiteral("textformat.abc"), 0xe8ce}, // spellcheck: a spelling guess
        // A table's row and column edits.
        {QStringLiteral("arrow.down.to.line"), 0xe258}, // vertical_align_bottom
        {QStringLiteral("arrow.left.to.line"), 0xe5dc}, // first_page
        {QStringLiteral("arrow.right.to.line"), 0xe5dd}, // last_page
        {QStringLiteral("minus.rectangle"), 0xe909}, // indeterminate_check_box
        {QStringLiteral("minus.rectangle.portrait"), 0xe909},
        {QStringLiteral("plus.square.on.square"), 0xe02e},
        {QStringLiteral("film"), 0xe02c},
        {QStringLiteral("play.fill"), 0xe037},
        {QStringLiteral("pause.fill"), 0xe034},
        {QStringLiteral("music.note"), 0xe405},
        {QStringLiteral("pip"), 0xe8aa},
        {QStringLiteral("pip.enter"), 0xe8aa},
        {QStringLiteral("pip.exit"), 0xe911},
        {QStringLiteral("waveform"), 0xe1b8},
        {QStringLiteral("archivebox"), 0xe149},
        {QStringLiteral("tablecells"), 0xe265},
        {QStringLiteral("doc.plaintext"), 0xe26c},
        {QStringLiteral("text.page"), 0xe873},
        {QStringLiteral("doc.text"), 0xe873},
        {QStringLiteral("curlybraces"), 0xe86f},
        {QStringLiteral("document"), 0xe24d},
        {QStringLiteral("document.fill"), 0xe24d},
        {QStringLiteral("doc"), 0xe24d},
        {QStringLiteral("globe"), 0xe80b},
        {QStringLiteral("checkmark"), 0xe5ca},
        {QStringLiteral("checkmark.circle"), 0xe86c},
        {QStringLiteral("exclamationmark.circle"), 0xe001},
        {QStringLiteral("exclamationmark.triangle"), 0xe002},
        {QStringLiteral("arrow.clockwise"), 0xe5d5},
        {QStringLiteral("arrow.counterclockwise"), 0xe042},
        {QStringLiteral("icloud.and.arrow.down"), 0xe2c0},
        {QStringLiteral("icloud.slash"), 0xe2c1},
        {QStringLiteral("arrow.uturn.backward"), 0xe166},
        {QStringLiteral("arrow.uturn.forward"), 0xe15a}, // redo
        {QStringLiteral("arrow.turn.down.left"), 0xe31b},
        {QStringLiteral("return"), 0xe31b},
        {QStringLiteral("trash"), 0xe872},
        {QStringLiteral("arrow.down.circle"), 0xe2c4},
        {QStringLiteral("chevron.right"), 0xe5cc},
        {QStringLiteral("chevron.left"), 0xe5cb},
        {QStringLiteral("square.and.arrow.down"), 0xe2c4},
        {QStringLiteral("arrow.up.right.square"), 0xe89e},
        {QStringLiteral("arrow.left.and.right"), 0xe8d4},
        {QStringLiteral("chevron.down"), 0xe5cf},
        {QStringLiteral("chevron.up"), 0xe5ce},
        {QStringLiteral("textformat"), 0xe262},
        {QStringLiteral("eyedropper"), 0xe3b8},
        {QStringLiteral("character.cursor.ibeam"), 0xe262},
        {QStringLiteral("document.on.document"), 0xe14d},
        {QStringLiteral("plus.square.on.square"), 0xe02e},
        {QStringLiteral("xmark.circle"), 0xe5c9},
        {QStringLiteral("xmark.circle.fill"), 0xe5c9},
        {QStringLiteral("minus"), 0xe15b},
        {QStringLiteral("plus"), 0xe145},
        {QStringLiteral("xmark"), 0xe5cd},
        {QStringLiteral("magnifyingglass"), 0xe8b6},
        {QStringLiteral("folder"), 0xe2c7},
        {QStringLiteral("folder.fill"), 0xe2c7},
        {QStringLiteral("link"), 0xe157},
        {QStringLiteral("sidebar.right"), 0xe949},
        {QStringLiteral("arrow.left"), 0xe5c4},
        {QStringLiteral("arrow.up"), 0xe5d8},
        {QStringLiteral("arrow.down"), 0xe5db}, // arrow_downward
        {QStringLiteral("arrow.up.to.line"), 0xe25a},
        {QStringLiteral("arrow.up.right"), 0xe0b2},
        {QStringLiteral("house"), 0xe88a},
        {QStringLiteral("lock"), 0xe897},
        {QStringLiteral("face.smiling"), 0xe7f2},
        {QStringLiteral("pencil.and.scribble"), 0xe3c9},
        {QStringLiteral("doc.badge.plus"), 0xe89c},
        {QStringLiteral("folder.badge.plus"), 0xe2cc},
        {QStringLiteral("pencil"), 0xe3c9},
        {QStringLiteral("pencil.tip.crop.circle"), 0xe3c9},
        {QStringLiteral("doc.on.doc"), 0xe14d},
        {QStringLiteral("info.circle"), 0xe88e},
        {QStringLiteral("gearshape"), 0xe8b8},
        {QStringLiteral("ellipsis"), 0xe5d3},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), 0xe5d0},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), 0xe5d1},
        {QStringLiteral("square.and.arrow.up"), 0xe80d},
        {QStringLiteral("star"), 0xe838},
        {QStringLiteral("eye"), 0xe8f4},
        {QStringLiteral("paintpalette"), 0xe40a},
        {QStringLiteral("circle.fill"), kFallback},
        {QStringLiteral("sparkles"), 0xe65f},
        {QStringLiteral("folder.badge.plus"), 0xe2cc},
        {QStringLiteral("document.badge.plus"), 0xe89c},
        {QStringLiteral("document.badge.arrow.up"), 0xe2c6},
        {QStringLiteral("arrow.turn.left.up"), 0xe2c8},
        {QStringLiteral("house"), 0xe88a},
        {QStringLiteral("arrow.left"), 0xe5c4},
        {QStringLiteral("rectangle.stack"), 0xe53b},
        {QStringLiteral("square.stack"), 0xe53b}, // layers
        {QStringLiteral("rectangle.stack.badge.minus"), 0xe53c}, // layers_clear
        {QStringLiteral("square.grid.3x1.below.line.grid.1x2"), 0xe42a}, // view_comfy
        {QStringLiteral("finder"), 0xe2c8}, // folder_open: the file manager's window
        {QStringLiteral("1.magnifyingglass"), 0xe8ff},
        {QStringLiteral("square.grid.2x2"), 0xe8f0},
        {QStringLiteral("keyboard"), 0xe312},
        {QStringLiteral("hand.wave"), 0xe925},
        {QStringLiteral("bubble.left"), 0xe0cb},
        {QStringLiteral("arrow.trianglehead.2.clockwise"), 0xe627},
        // The symbols page icons are drawn with (their names in the icon
        // catalogue); the comment names the Material glyph.
        {QStringLiteral("waveform.path.ecg"), 0xeaa2}, // monitor_heart
        {QStringLiteral("airplayvideo"), 0xe055}, // airplay
        {QStringLiteral("airpods"), 0xf020}, // headphones_battery
        {QStringLiteral("alarm"), 0xe855}, // alarm
        {QStringLiteral("face.dashed"), 0xe87c}, // face
        {QStringLiteral("football"), 0xea29}, // sports_football
        {QStringLiteral("sailboat"), 0xe502}, // sailing
        {QStringLiteral("ferry"), 0xe532}, // directions_boat
        {QStringLiteral("macwindow"), 0xe069}, // web_asset
        {QStringLiteral("apple.terminal"), 0xeb8e}, // terminal
        {QStringLiteral("atom"), 0xea4b}, // science
        {QStringLiteral("rosette"), 0xea3f}, // military_tech
        {QStringLiteral("figure.child"), 0xeb41}, // child_care
        {QStringLiteral("figure.child.circle"), 0xeb42}, // child_friendly
        {QStringLiteral("banknote"), 0xef63}, // payments
        {QStringLiteral("baseball"), 0xea51}, // sports_baseball
        {QStringLiteral("basketball"), 0xea26}, // sports_basketball
        {QStringLiteral("battery.100percent"), 0xe1a4}, // battery_full
        {QStringLiteral("bed.double"), 0xefdf}, // bed
        {QStringLiteral("bed.double.circle"), 0xea45}, // king_bed
        {QStringLiteral("sofa"), 0xe16b}, // weekend
        {QStringLiteral("bell"), 0xe7f4}, // notifications
        {QStringLiteral("bell.and.waves.left.and.right"), 0xe7f7}, // notifications_active
        {QStringLiteral("bicycle"), 0xeb29}, // pedal_bike
        {QStringLiteral("xmark.bin"), 0xe92b}, // delete_forever
        {QStringLiteral("bird"), 0xe00b}, // flutter_dash
        {QStringLiteral("bitcoinsign.circle"), 0xebc5}, // currency_bitcoin
        {QStringLiteral("book.closed"), 0xe865}, // book
        {QStringLiteral("bookmark"), 0xe866}, // bookmark
        {QStringLiteral("book"), 0xea19}, // menu_book
        {QStringLiteral("gearshape.2"), 0xf06c}, // smart_toy
        {QStringLiteral("brain.head.profile"), 0xea4a}, // psychology
        {QStringLiteral("waterbottle"), 0xea60}, // liquor
        {QStringLiteral("person.crop.circle"), 0xeb67}, // boy
        {QStringLiteral("brain"), 0xf8ea}, // psychology_alt
        {QStringLiteral("brain.filled.head.profile"), 0xe79a}, // tips_and_updates
        {QStringLiteral("square.grid.3x3.square"), 0xe3ec}, // grid_on
        {QStringLiteral("briefcase"), 0xe8f9}, // work
        {QStringLiteral("antenna.radiowaves.left.and.right"), 0xebba}, // cell_tower
        {QStringLiteral("bubbles.and.sparkles"), 0xf0ff}, // cleaning_services
        {QStringLiteral("ladybug"), 0xe868}, // bug_report
        {QStringLiteral("building"), 0xe0af}, // business
        {QStringLiteral("building.2"), 0xea40}, // apartment
        {QStringLiteral("cable.connector"), 0xefe6}, // cable
        {QStringLiteral("birthday.cake"), 0xe7e9}, // cake
        {QStringLiteral("plusminus.circle"), 0xea5f}, // calculate
        {QStringLiteral("calendar"), 0xe935}, // calendar_today
        {QStringLiteral("calendar.badge.checkmark"), 0xe614}, // event_available
        {QStringLiteral("camera"), 0xe412}, // photo_camera
        {QStringLiteral("car"), 0xe531}, // directions_car
        {QStringLiteral("tv.and.mediabox"), 0xe307}, // cast
        {QStringLiteral("video.circle"), 0xe04b}, // videocam
        {QStringLiteral("chart.line.uptrend.xyaxis"), 0xe770}, // area_chart
        {QStringLiteral("chart.bar"), 0xe26b}, // bar_chart
        {QStringLiteral("chart.bar.xaxis"), 0xead4}, // candlestick_chart
        {QStringLiteral("chart.xyaxis.line"), 0xe6e1}, // show_chart
        {QStringLiteral("point.3.connected.trianglepath.dotted"), 0xe9f4}, // hub
        {QStringLiteral("chart.pie"), 0xe6c4}, // pie_chart
        {QStringLiteral("square.grid.2x2.fill"), 0xe871}, // dashboard
        {QStringLiteral("chart.bar.doc.horizontal"), 0xea00}, // waterfall_chart
        {QStringLiteral("clock"), 0xe8b5}, // schedule
        // The coworker's panel.
        {QStringLiteral("square.and.pencil"), 0xe560}, // rate_review
        {QStringLiteral("square.on.square"), 0xe3e0}, // filter_none
        {QStringLiteral("checkmark.square"), 0xe834}, // check_box
        {QStringLiteral("square"), 0xe835}, // check_box_outline_blank
        {QStringLiteral("cloud"), 0xe2bd}, // cloud
        {QStringLiteral("cloud.moon"), 0xea46}, // nights_stay
        {QStringLiteral("cloud.rain"), 0xebdb}, // thunderstorm
        {QStringLiteral("smoke"), 0xe3dd}, // filter_drama
        {QStringLiteral("cloud.sun"), 0xe42d}, // wb_cloudy
        {QStringLiteral("cup.and.saucer"), 0xefef}, // coffee
        {QStringLiteral("dollarsign.circle"), 0xe263}, // monetization_on
        {QStringLiteral("safari"), 0xe87a}, // explore
        {QStringLiteral("cpu"), 0xe322}, // memory
        {QStringLiteral("creditcard"), 0xe870}, // credit_card
        {QStringLiteral("cricket.ball"), 0xea27}, // sports_cricket
        {QStringLiteral("crown"), 0xe7af}, // workspace_premium
        {QStringLiteral("cylinder.split.1x2"), 0xe1db}, // storage
        {QStringLiteral("dollarsign"), 0xe227}, // attach_money
        {QStringLiteral("door.left.hand.closed"), 0xeffd}, // door_front
        {QStringLiteral("door.left.hand.open"), 0xeb4f}, // meeting_room
        {QStringLiteral("drop"), 0xe798}, // water_drop
        {QStringLiteral("humidity"), 0xe91c}, // opacity
        {QStringLiteral("ear"), 0xe023}, // hearing
        {QStringLiteral("earbuds"), 0xf003}, // earbuds
        {QStringLiteral("globe.europe.africa"), 0xe80b}, // public
        {QStringLiteral("easel.fill"), 0xe0df}, // present_to_all
        {QStringLiteral("eurosign"), 0xea15}, // euro
        {QStringLiteral("hand.thumbsdown"), 0xe8db}, // thumb_down
        {QStringLiteral("face.smiling.inverse"), 0xe815}, // sentiment_very_satisfied
        {QStringLiteral("doc.text.below.ecg"), 0xef54}, // integration_instructions
        {QStringLiteral("film.stack"), 0xeb87}, // video_file
        {QStringLiteral("line.3.horizontal.decrease"), 0xe152}, // filter_list
        {QStringLiteral("line.3.horizontal.decrease.circle"), 0xe152}, // filter_list
        {QStringLiteral("flag"), 0xe153}, // flag
        {QStringLiteral("flag.checkered"), 0xf06e}, // sports_score
        {QStringLiteral("flame"), 0xef55}, // local_fire_department
        {QStringLiteral("flask"), 0xea3a}, // biotech
        {QStringLiteral("camera.macro"), 0xe545}, // local_florist
        {QStringLiteral("folder.badge.gearshape"), 0xe2c8}, // folder_open
        {QStringLiteral("list.bullet.indent"), 0xe97a}, // account_tree
        {QStringLiteral("photo.on.rectangle"), 0xe8eb}, // view_carousel
        {QStringLiteral("gamecontroller"), 0xea28}, // sports_esports
        {QStringLiteral("gauge.with.dots.needle.67percent"), 0xe9e4}, // speed
        {QStringLiteral("gift"), 0xe8f6}, // card_giftcard
        {QStringLiteral("figure.stand.dress"), 0xeb68}, // girl
        {QStringLiteral("arrow.triangle.branch"), 0xe0b6}, // call_split
        {QStringLiteral("tuningfork"), 0xebac}, // fork_right
        {QStringLiteral("arrow.triangle.merge"), 0xeb98}, // merge
        {QStringLiteral("figure.golf"), 0xeb45}, // golf_course
        {QStringLiteral("graduationcap"), 0xe80c}, // school
        {QStringLiteral("hammer"), 0xf10b}, // handyman
        {QStringLiteral("handbag"), 0xe8cb}, // shopping_basket
        {QStringLiteral("hand.raised.heart"), 0xea70}, // volunteer_activism
        {QStringLiteral("hand.raised"), 0xe764}, // back_hand
        {QStringLiteral("externaldrive"), 0xe161}, // save
        {QStringLiteral("eyeglasses"), 0xe8f5}, // visibility_off
        {QStringLiteral("headphones"), 0xf01f}, // headphones
        {QStringLiteral("headset"), 0xe311}, // headset_mic
        {QStringLiteral("heart"), 0xe87d}, // favorite
        {QStringLiteral("suit.heart.fill"), 0xe89a}, // loyalty
        {QStringLiteral("figure.hockey"), 0xea2b}, // sports_hockey
        {QStringLiteral("hourglass"), 0xe88b}, // hourglass_empty
        {QStringLiteral("person.text.rectangle"), 0xea67}, // badge
        {QStringLiteral("photo.stack"), 0xe413}, // photo_library
        {QStringLiteral("tray"), 0xe156}, // inbox
        {QStringLiteral("indianrupeesign"), 0xeaf7}, // currency_rupee
        {QStringLiteral("yensign"), 0xeafb}, // currency_yen
        {QStringLiteral("key"), 0xe73c}, // key
        {QStringLiteral("key.horizontal"), 0xe0da}, // vpn_key
        {QStringLiteral("character.bubble"), 0xe8e2}, // translate
        {QStringLiteral("laptopcomputer"), 0xe31e}, // laptop
        {QStringLiteral("laptopcomputer.and.iphone"), 0xe1b1}, // devices
        {QStringLiteral("square.3.layers.3d"), 0xe53b}, // layers
        {QStringLiteral("rectangle.3.group"), 0xe66b}, // space_dashboard
        {QStringLiteral("leaf"), 0xea35}, // eco
        {QStringLiteral("lifepreserver"), 0xef73}, // support
        {QStringLiteral("lightbulb"), 0xe0f0}, // lightbulb
        {QStringLiteral("music.note.list"), 0xe03d}, // queue_music
        {QStringLiteral("lungs"), 0xefd8}, // air
        {QStringLiteral("envelope"), 0xe158}, // mail
        {QStringLiteral("envelope.open"), 0xe151}, // drafts
        {QStringLiteral("map"), 0xe55b}, // map
        {QStringLiteral("megaphone"), 0xef49}, // campaign
        {QStringLiteral("bubble.left.and.bubble.right"), 0xe0bf}, // forum
        {QStringLiteral("text.bubble"), 0xe0b7}, // chat
        {QStringLiteral("mic"), 0xe029}, // mic
        {QStringLiteral("signpost.right"), 0xeb91}, // signpost
        {QStringLiteral("display"), 0xe30c}, // desktop_windows
        {QStringLiteral("moon"), 0xef44}, // bedtime
        {QStringLiteral("moon.stars"), 0xe51c}, // dark_mode
        {QStringLiteral("location.north"), 0xe55d}, // navigation
        {QStringLiteral("shippingbox"), 0xe1a1}, // inventory_2
        {QStringLiteral("paintbrush"), 0xe3ae}, // brush
        {QStringLiteral("paintbrush.pointed"), 0xe243}, // format_paint
        {QStringLiteral("bag"), 0xe54c}, // local_mall
        {QStringLiteral("paperclip"), 0xe226}, // attach_file
        {QStringLiteral("beach.umbrella"), 0xeb3e}, // beach_access
        {QStringLiteral("pencil.and.ruler"), 0xf10a}, // design_services
        {QStringLiteral("pencil.line"), 0xe22b}, // border_color
        {QStringLiteral("iphone"), 0xe32c}, // smartphone
        {QStringLiteral("phone"), 0xe0b0}, // call
        {QStringLiteral("pawprint"), 0xe91d}, // pets
        {QStringLiteral("building.columns"), 0xe2eb}, // savings
        {QStringLiteral("mappin"), 0xe55f}, // place
        {QStringLiteral("airplane"), 0xe539}, // flight
        {QStringLiteral("airplane.arrival"), 0xe904}, // flight_land
        {QStringLiteral("airplane.departure"), 0xe905}, // flight_takeoff
        {QStringLiteral("powerplug"), 0xe63c}, // power
        {QStringLiteral("dot.radiowaves.left.and.right"), 0xf048}, // podcasts
        {QStringLiteral("sterlingsign"), 0xeaf1}, // currency_pound
        {QStringLiteral("printer"), 0xe8ad}, // print
        {QStringLiteral("qrcode"), 0xef6b}, // qr_code
        {QStringLiteral("dot.radiowaves.up.forward"), 0xf04e}, // radar
        {QStringLiteral("radio"), 0xe03e}, // radio
        {QStringLiteral("scroll"), 0xef6e}, // receipt_long
        {QStringLiteral("arrow.3.trianglepath"), 0xe760}, // recycling
        {QStringLiteral("arrowshape.turn.up.left"), 0xe15e}, // reply
        {QStringLiteral("arrowshape.turn.up.left.2"), 0xe15f}, // reply_all
        {QStringLiteral("paperplane"), 0xe163}, // send
        {QStringLiteral("point.topleft.down.to.point.bottomright.curvepath"), 0xeacd}, // route
        {QStringLiteral("qrcode.viewfinder"), 0xf206}, // qr_code_scanner
        {QStringLiteral("server.rack"), 0xe875}, // dns
        {QStringLiteral("square.on.circle"), 0xe574}, // category
        {QStringLiteral("shield"), 0xe9e0}, // shield
        {QStringLiteral("tshirt"), 0xf19e}, // checkroom
        {QStringLiteral("cart"), 0xe8cc}, // shopping_cart
        {QStringLiteral("snowflake"), 0xeb3b}, // ac_unit
        {QStringLiteral("soccerball"), 0xea2f}, // sports_soccer
        {QStringLiteral("takeoutbag.and.cup.and.straw"), 0xea64}, // ramen_dining
        {QStringLiteral("sparkle"), 0xe3e4}, // flare
        {QStringLiteral("star.circle"), 0xe8d0}, // stars
        {QStringLiteral("note.text"), 0xf1fc}, // sticky_note_2
        {QStringLiteral("storefront"), 0xe8d1}, // store
        {QStringLiteral("sun.max"), 0xe430}, // wb_sunny
        {QStringLiteral("sunrise"), 0xe518}, // light_mode
        {QStringLiteral("sunset"), 0xe1c6}, // wb_twilight
        {QStringLiteral("swatchpalette"), 0xe41d}, // style
        {QStringLiteral("francsign.circle"), 0xeafa}, // currency_franc
        {QStringLiteral("ipad"), 0xe32f}, // tablet
        {QStringLiteral("tag"), 0xe54e}, // local_offer
        {QStringLiteral("tag.circle"), 0xf05b}, // sell
        {QStringLiteral("recordingtape"), 0xe0d9}, // voicemail
        {QStringLiteral("tennisball"), 0xea32}, // sports_tennis
        {QStringLiteral("testtube.2"), 0xea4b}, // science
        {QStringLiteral("thermometer.medium"), 0xf076}, // thermostat
        {QStringLiteral("hand.thumbsup"), 0xe8dc}, // thumb_up
        {QStringLiteral("timer"), 0xe425}, // timer
        {QStringLiteral("wrench.and.screwdriver"), 0xf100}, // home_repair_service
        {QStringLiteral("light.beacon.max"), 0xe565}, // traffic
        {QStringLiteral("tram"), 0xe570}, // train
        {QStringLiteral("tree"), 0xea63}, // park
        {QStringLiteral("trophy"), 0xea23}, // emoji_events
        {QStringLiteral("truck.box"), 0xe558}, // local_shipping
        {QStringLiteral("umbrella"), 0xf1ad}, // umbrella
        {QStringLiteral("lock.open"), 0xe898}, // lock_open
        {QStringLiteral("mediastick"), 0xe1e0}, // usb
        {QStringLiteral("person"), 0xe7fd}, // person
        {QStringLiteral("person.2"), 0xe7ef}, // group
        {QStringLiteral("video"), 0xe04b}, // videocam
        {QStringLiteral("speaker.wave.2"), 0xe050}, // volume_up
        {QStringLiteral("wallet.bifold"), 0xe850}, // account_balance_wallet
        {QStringLiteral("wallet.pass"), 0xf8ff}, // wallet
        {QStringLiteral("wand.and.stars"), 0xe663}, // auto_fix_high
        {QStringLiteral("applewatch"), 0xe334}, // watch
        {QStringLiteral("wifi"), 0xe63e}, // wifi
        {QStringLiteral("wifi.slash"), 0xe648}, // wifi_off
        {QStringLiteral("wind"), 0xefd8}, // air
        {QStringLiteral("fanblades"), 0xec0c}, // wind_power
        {QStringLiteral("wrench.adjustable"), 0xe869}, // build
        {QStringLiteral("bolt"), 0xea0b}, // bolt
    };
    return t;
}

// A name in the symbols' own words: lower-case words and numbers joined by
// dots. An emoji or a file's name asked for is no symbol, and no fault.
bool symbolWords(const QString& name)
{
    if (name.isEmpty()) return false;
    for (QChar c : name)
        if (!(c.isDigit() || c == u'.' || (c >= u'a' && c <= u'z'))) return false;
    return true;
}

// Each name a screen asks for that the table lacks is said once: it draws
// no icon, which nothing else would show.
void sayMissing(const QString& name)
{
    if (!symbolWords(name)) return;
    static QMutex guard;
    static QSet<QString> said;
    {
        const QMutexLocker locked(&guard);
        if (said.contains(name)) return;
        said.insert(name);
    }
    corbelia::log(QStringLiteral("No symbol is named \"%@\"; its icon draws as nothing"), name);
}

} // namespace

std::optional<QChar> glyph(const QString& name)
{
    auto it = table().constFind(name);
    if (it == table().constEnd()) {
        sayMissing(name);
        return std::nullopt;
    }
    return QChar(*it);
}

bool isSymbol(const QString& name)
{
    return table().contains(name);
}

QChar fallback()
{
    return QChar(kFallback);
}

QFont font(double size)
{
    // Kept per thread: a font made anew finds and loads its face again the
    // first time it draws, and a copy of one kept for all threads would be
    // shared by the threads drawing bands of one picture at once.
    thread_local std::map<double, QFont> made;
    auto it = made.find(size);
    if (it != made.end()) return it->second;
    if (made.size() > 256) made.clear(); // sizes that follow a zoom pass by
    QFont f(QStringLiteral("Material Icons"));
    f.setPointSizeF(fontPoints(size));
    f.setHintingPreference(QFont::PreferNoHinting);
    return made.emplace(size, f).first->second;
}

namespace {

// Kept per thread (a layout draws with caches of its own), by the size and
// resolution of the painter's font.
const LaidLine& laidOut(const QPainter& painter, QChar glyph)
{
    using Key = std::tuple<double, int, char16_t>;
    thread_local std::map<Key, LaidLine> made;
    const QFont& font = painter.font();
    const Key key{font.pointSizeF(), painter.device() ? painter.device()->logicalDpiY() : 0, glyph.unicode()};
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    if (made.size() > 512) made.clear(); // sizes that follow a zoom pass by
    return made.emplace(key, LaidLine(QString(glyph), font, painter.layoutDirection())).first->second;
}

} // namespace

void draw(QPainter& painter, const QRectF& box, const QString& name, const QColor& color, double size)
{
    const std::optional<QChar> g = glyph(name);
    if (!g) return;
    painter.save();
    // Material glyphs fill a square em box; at the size of a text face they
    // read a little small beside text, so the em is set a fifth larger.
    painter.setFont(font(size * 1.2));
    painter.setPen(color);
    // Placed and clipped as drawText(box, Qt::AlignCenter, glyph) places
    // and clips it, from a line laid out once: a frame draws the same few
    // glyphs on many cards, and drawText would shape each again.
    laidOut(painter, *g).draw(painter, box, Qt::AlignCenter);
    painter.restore();
}

QStringList names()
{
    return table().keys();
}

} // namespace corbelia::Symbols
