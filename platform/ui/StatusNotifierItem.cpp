/*
 * Publishes a tray icon on the session bus and turns the host's calls into mouse messages. The
 * outer class forwards to Object, which opens a bus connection of its own in Show, exports itself
 * there and then registers with the watcher. From then on the host pulls: it reads properties
 * through handleMessage, and Change only signals that they should be read again. Hide closes the
 * connection, which ends the item. The picture and tip are the state shared between the program's
 * updates and the bus's answers, guarded by mutex_.
 */
#include "platform/ui/StatusNotifierItem.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QImage>
#include <QList>
#include <QVariantMap>
#include <mutex>
#include <utility>

#include "platform/messages/MessageTypes.h"
#include "platform/ui/QtConvert.h"

namespace plat::ui::sni {

// One picture of the icon as the protocol carries it: ARGB32, each pixel's
// four bytes in network order.
struct Pixmap {
  int width = 0;
  int height = 0;
  // Holds width * height * 4 bytes, row after row from the top without padding, so a 16 by 16
  // picture has 1024.
  QByteArray bytes;
};

// What a host shows as the item's tip.
struct ToolTip {
  QString iconName;
  QList<Pixmap> pixmaps;
  QString title;
  QString text;
};

}  // namespace plat::ui::sni

// The macro has to stand outside the types' own namespace, and before the code that puts them in a
// QVariant.
Q_DECLARE_METATYPE(plat::ui::sni::Pixmap)
Q_DECLARE_METATYPE(plat::ui::sni::ToolTip)

namespace plat::ui::sni {

// The order of the fields is the wire format: two ints and a byte array, the (iiay) named in
// kIntrospection. Reordering them here would break the hosts that read the icon.
QDBusArgument& operator<<(QDBusArgument& argument, const Pixmap& pixmap) {
  argument.beginStructure();
  argument << pixmap.width << pixmap.height << pixmap.bytes;
  argument.endStructure();
  return argument;
}

// Registering a type with QtDBus takes both directions, so the reading operators are needed
// although this code only sends. They must mirror the order of the writing ones.
const QDBusArgument& operator>>(const QDBusArgument& argument, Pixmap& pixmap) {
  argument.beginStructure();
  argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
  argument.endStructure();
  return argument;
}

// Written as (sa(iiay)ss), the signature kIntrospection gives for ToolTip; the list in the middle
// uses the Pixmap operator above.
QDBusArgument& operator<<(QDBusArgument& argument, const ToolTip& tip) {
  argument.beginStructure();
  argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ToolTip& tip) {
  argument.beginStructure();
  argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
  argument.endStructure();
  return argument;
}

}  // namespace plat::ui::sni

namespace plat::ui {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// A watcher that does not answer within this time is taken as none.
constexpr int kRegisterTimeoutMs = 3000;

// QtDBus can marshal these types only once they are registered, so this runs in Show before the
// connection opens. The static makes repeated calls free of effect.
void RegisterTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<sni::Pixmap>();
    qDBusRegisterMetaType<QList<sni::Pixmap>>();
    qDBusRegisterMetaType<sni::ToolTip>();
    return true;
  }();
  (void)registered;
}

QList<sni::Pixmap> PixmapsOf(const QIcon& icon) {
  QList<QSize> sizes = icon.availableSizes();
  // Some icons report no sizes, for instance those drawn on demand; these three are then asked
  // for. A null icon ends with an empty list, as its images are null and skipped below.
  if (sizes.isEmpty()) sizes = {QSize(16, 16), QSize(22, 22), QSize(32, 32)};
  QList<sni::Pixmap> pixmaps;
  for (const QSize& size : sizes) {
    const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) continue;
    // The measures come from the image, not from the size asked for, because QIcon may return a
    // pixmap of another size and the byte count must match.
    sni::Pixmap pixmap{image.width(), image.height(), {}};
    pixmap.bytes.reserve(image.width() * image.height() * 4);
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const QRgb argb = line[x];
        // Shifting from the top byte down gives network order on any machine: 0x80FF2010 is
        // appended as 80, FF, 20, 10.
        for (const int shift : {24, 16, 8, 0}) pixmap.bytes.append(static_cast<char>((argb >> shift) & 0xFF));
      }
    }
    pixmaps.append(std::move(pixmap));
  }
  return pixmaps;
}

// The tip stands in when the application has no name, so the item's id and title are empty only if
// both are.
QString ProgramTitle(const QString& tip) {
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? tip : name;
}

// What introspection answers with. The properties and their types must agree with the map built in
// Properties, and the methods with those handled in handleMessage.
constexpr const char* kIntrospection = R"xml(<interface name="org.kde.StatusNotifierItem">
<property name="Category" type="s" access="read"/>
<property name="Id" type="s" access="read"/>
<property name="Title" type="s" access="read"/>
<property name="Status" type="s" access="read"/>
<property name="WindowId" type="i" access="read"/>
<property name="IconName" type="s" access="read"/>
<property name="IconPixmap" type="a(iiay)" access="read"/>
<property name="OverlayIconName" type="s" access="read"/>
<property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
<property name="AttentionIconName" type="s" access="read"/>
<property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
<property name="AttentionMovieName" type="s" access="read"/>
<property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
<property name="ItemIsMenu" type="b" access="read"/>
<property name="Menu" type="o" access="read"/>
<method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
<signal name="NewTitle"/>
<signal name="NewIcon"/>
<signal name="NewAttentionIcon"/>
<signal name="NewOverlayIcon"/>
<signal name="NewToolTip"/>
<signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface>
)xml";

}  // namespace

// The item's object on its own connection: answers the host's reads and
// hands its clicks on.
class StatusNotifierItem::Object : public QDBusVirtualObject {
 public:
  explicit Object(Click click) : click_(std::move(click)) {}
  // The connection refers to this object as its handler, so it is closed before the members go.
  ~Object() override { Hide(); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  bool Show(const QIcon& icon, const QString& tip) {
    // Showing again starts over with a fresh connection; an item already shown is taken off the
    // bus first.
    Hide();
    RegisterTypes();
    SetPicture(icon, tip);
    static int instances = 0;
    // The counter is shared by all items of the process, since connectToBus with a name in use
    // would return the existing connection. In process 4242 the first Show takes the service name
    // ending in -4242-1 and the next one, even of the same item, -4242-2.
    const int instance = ++instances;
    connectionName_ = QStringLiteral("nuv-status-notifier-%1").arg(instance);
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
    const QString service = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(instance);
    // The object is exported before the name is taken and the watcher told, so a host that looks
    // the item up finds it there. The chain stops at the first step that fails.
    bool registered = connection.isConnected() &&
                      connection.registerVirtualObject(kItemPath, this, QDBusConnection::SingleNode) &&
                      connection.registerService(service);
    if (registered) {
      QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                                         QStringLiteral("RegisterStatusNotifierItem"));
      call << service;
      // The call blocks the calling thread until the answer or the timeout. A missing watcher, a
      // refusal and a timeout all come back as an error message, not a reply.
      registered = connection.call(call, QDBus::Block, kRegisterTimeoutMs).type() == QDBusMessage::ReplyMessage;
    }
    if (!registered) {
      // The connection may be open although the item was never shown; Hide closes it by its name.
      Hide();
      return false;
    }
    shown_ = true;
    return true;
  }

  void Change(const QIcon& icon, const QString& tip) {
    // Stored before the signals go out, because the host answers them by reading the properties
    // back.
    SetPicture(icon, tip);
    if (!shown_) return;
    QDBusConnection connection(connectionName_);
    // The title is announced too, as it follows the tip when the application has no name.
    for (const char* signal : {"NewIcon", "NewToolTip", "NewTitle"}) {
      (void)connection.send(QDBusMessage::createSignal(kItemPath, kItemInterface, QString::fromLatin1(signal)));
    }
  }

  void Hide() {
    shown_ = false;
    // Tests the name rather than shown_, so that a half-finished Show is cleaned up as well.
    // Repeated calls do nothing.
    if (connectionName_.isEmpty()) return;
    // The bus drops the connection's name and object with it; the watcher
    // then forgets the item.
    QDBusConnection::disconnectFromBus(connectionName_);
    connectionName_.clear();
  }

  [[nodiscard]] bool shown() const { return shown_; }

  QString introspect(const QString&) const override { return QString::fromLatin1(kIntrospection); }

  // Returning false tells QtDBus that the call was not handled. Property reads are sorted out
  // first because they arrive under another interface name.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const QString member = message.member();
    if (message.interface() == kPropertiesInterface) return AnswerProperties(message, connection);
    // D-Bus allows a method call to leave out the interface; such a call is matched by its member
    // name alone.
    if (!message.interface().isEmpty() && message.interface() != kItemInterface) return false;
    if (member == QLatin1String("Activate")) {
      // The coordinates sent by the host are not passed on. The callback runs to its end before
      // the reply is sent.
      Clicked(WM_LBUTTONDOWN);
    } else if (member == QLatin1String("SecondaryActivate")) {
      Clicked(WM_LBUTTONDBLCLK);
    } else if (member == QLatin1String("ContextMenu")) {
      Clicked(WM_RBUTTONUP);
    } else if (member != QLatin1String("Scroll")) {
      // Scroll falls through to the reply: it is acknowledged but has no effect.
      return false;
    }
    (void)connection.send(message.createReply());
    return true;
  }

 private:
  void SetPicture(const QIcon& icon, const QString& tip) {
    const std::lock_guard lock(mutex_);
    pixmaps_ = PixmapsOf(icon);
    tip_ = tip;
  }

  void Clicked(MessageId mouseMessage) {
    if (click_) click_(mouseMessage);
  }

  // Builds the whole map under the lock, so that picture and tip in one answer belong together.
  // The mutex is not recursive: nothing called from here may take it again.
  QVariantMap Properties() const {
    const std::lock_guard lock(mutex_);
    QVariantMap values;
    values.insert(QStringLiteral("Category"), QStringLiteral("ApplicationStatus"));
    values.insert(QStringLiteral("Id"), ProgramTitle(tip_));
    values.insert(QStringLiteral("Title"), ProgramTitle(tip_));
    values.insert(QStringLiteral("Status"), QStringLiteral("Active"));
    values.insert(QStringLiteral("WindowId"), 0);
    values.insert(QStringLiteral("IconName"), QString());
    values.insert(QStringLiteral("IconPixmap"), QVariant::fromValue(pixmaps_));
    values.insert(QStringLiteral("OverlayIconName"), QString());
    values.insert(QStringLiteral("OverlayIconPixmap"), QVariant::fromValue(QList<sni::Pixmap>()));
    values.insert(QStringLiteral("AttentionIconName"), QString());
    values.insert(QStringLiteral("AttentionIconPixmap"), QVariant::fromValue(QList<sni::Pixmap>()));
    values.insert(QStringLiteral("AttentionMovieName"), QString());
    values.insert(QStringLiteral("ToolTip"), QVariant::fromValue(sni::ToolTip{QString(), pixmaps_, tip_, QString()}));
    // Clicks come as Activate and ContextMenu; the program opens its own menus.
    values.insert(QStringLiteral("ItemIsMenu"), false);
    // An object path may not be an empty string, so the absence of a menu is expressed by a path
    // at which this connection exports nothing.
    values.insert(QStringLiteral("Menu"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/NO_DBUSMENU"))));
    return values;
  }

  // Answers GetAll and Get from the same map. Any other call, Set included, gets the read-only
  // error, and the result is always true because a response was sent.
  bool AnswerProperties(const QDBusMessage& message, const QDBusConnection& connection) const {
    const QVariantList arguments = message.arguments();
    const QString member = message.member();
    if (member == QLatin1String("GetAll")) {
      (void)connection.send(message.createReply(QVariant::fromValue(Properties())));
      return true;
    }
    if (member == QLatin1String("Get") && arguments.size() == 2) {
      const QVariantMap values = Properties();
      // Get carries the interface name first and the property name second; the lookup uses the
      // second.
      const auto found = values.constFind(arguments.at(1).toString());
      if (found == values.constEnd()) {
        (void)connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                                       QStringLiteral("No such property")));
      } else {
        (void)connection.send(message.createReply(QVariant::fromValue(QDBusVariant(*found))));
      }
      return true;
    }
    (void)connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                                                   QStringLiteral("The item's properties are read-only")));
    return true;
  }

  Click click_;
  // Not empty exactly while a bus connection is to be closed by Hide.
  QString connectionName_;
  // True only after the watcher has accepted the item.
  bool shown_ = false;
  mutable std::mutex mutex_;  // the picture and tip, read by the bus's answers
  QList<sni::Pixmap> pixmaps_;
  QString tip_;
};

StatusNotifierItem::StatusNotifierItem(Click click) : object_(std::make_unique<Object>(std::move(click))) {}

// Defined here, where Object is a complete type, as unique_ptr needs that to delete it.
StatusNotifierItem::~StatusNotifierItem() = default;

// Asks over the program's shared session connection, so no item has to exist yet.
bool StatusNotifierItem::WatcherPresent() {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  return bus.interface()->isServiceRegistered(kWatcherService).value();
}

bool StatusNotifierItem::Show(const QIcon& icon, std::string_view tip) { return object_->Show(icon, ToQString(tip)); }

void StatusNotifierItem::Change(const QIcon& icon, std::string_view tip) { object_->Change(icon, ToQString(tip)); }

void StatusNotifierItem::Hide() { object_->Hide(); }

bool StatusNotifierItem::shown() const { return object_->shown(); }

bool WatchForStatusNotifierWatcher(QObject* context, std::function<void()> appeared) {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // Reports only names taken from now on; a watcher already running is found with WatcherPresent.
  // The context owns the object, which therefore ends with it.
  auto* watcher = new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForRegistration, context);
  QObject::connect(watcher, &QDBusServiceWatcher::serviceRegistered, context,
                   [appeared = std::move(appeared)](const QString&) { appeared(); });
  return true;
}

}  // namespace plat::ui
