/*
 * Turns a dial-up error number into an English sentence. ErrorText searches a constant table and
 * falls back to a generic sentence for other numbers from 600 to 799; GetErrorString builds on it
 * and copies the result into a caller's buffer, whole or not at all. There is no mutable state, so
 * calls need no particular order.
 */
#include "platform/ras/RasErrors.h"

#include <cstring>
#include <string_view>

#include "platform/ras/RasRecords.h"

namespace plat::ras {
namespace {

// The text views a string literal, which lives as long as the program, so rows own nothing and the
// table can be constexpr.
struct RasErrorRow {
  std::uint32_t code;
  std::string_view text;
};

// The rows need no sorting, because the lookup reads from the top and stops at the first match. A
// second row with the same code would never be reached.
constexpr RasErrorRow kRasErrorTexts[] = {
    {raserr::InvalidHandle, "The connection handle is not valid."},
    {raserr::InvalidName, "The entry name is not valid."},
    {raserr::AlreadyExists, "An entry of that name exists already."},
    {600, "An operation is pending."},
    {601, "The port handle is invalid."},
    {raserr::PortAlreadyOpen, "The port is already open."},
    {raserr::BufferTooSmall, "The caller's buffer is too small."},
    {604, "Wrong information specified."},
    {606, "The port is not connected."},
    {608, "The device does not exist."},
    {raserr::BufferInvalid, "The buffer is invalid."},
    {615, "The port was not found."},
    {617, "The port or device is already disconnecting."},
    {619, "The port was disconnected."},
    {621, "The phone book cannot be opened."},
    {raserr::CannotFindEntry, "The phone book entry cannot be found."},
    {raserr::UserDisconnection, "The connection was closed by the user."},
    {raserr::InvalidSize, "The structure size is incorrect."},
    {raserr::DeviceInUse, "The modem is already in use or is not configured for dialing out."},
    {raserr::UnrecognizedResponse, "The modem gave an answer that was not understood."},
    {raserr::Disconnection, "The connection was terminated."},
    {raserr::LineBusy, "The phone line is busy."},
    {raserr::NoAnswer, "There was no answer."},
    {raserr::NoCarrier, "No carrier was detected."},
    {raserr::NoDialTone, "There is no dial tone."},
    {691, "Access was denied because the user name or password is not valid."},
    {raserr::DeviceNotResponding, "The modem is not responding."},
    {raserr::CannotFindDevice, "The modem of the entry cannot be found."},
    {718, "The remote computer did not answer in time."},
    {720, "No network protocol could be agreed with the remote computer."},
    {raserr::LinkHelperMissing,
     "The connection cannot carry traffic: its network interface needs the link helper nuvlinkhelper, installed "
     "beside the program with the CAP_NET_ADMIN capability, and that only the members of its group dip may run "
     "(scripts/setup.sh installs it so; a user is added with: adduser <user> dip)."},
    {raserr::LinkNotMade,
     "The connection cannot carry traffic: its network interface could not be made or configured on this machine."},
    {raserr::LinkDeviceClosed,
     "The connection cannot carry traffic: the machine's network tunnel device /dev/net/tun is not open to users. "
     "An administrator makes it so with: chmod 0666 /dev/net/tun (the distribution's udev rules keep it that way)."},
    {734, "The PPP link control protocol was terminated."},
    {raserr::NoRequiredEncryption, "The remote computer does not support the required data encryption type."},
    {777, "The connection attempt failed because the modem on the remote computer is out of order."},
};

}  // namespace

// A number with a row gets its own text. Without a row the range decides: 605 gives "Dial-up
// networking error 605.", while 5 gives nothing. Numbers below 600, such as 6, 123 and 183, are
// therefore known only through their rows.
std::optional<std::string> ErrorText(std::uint32_t error) {
  for (const RasErrorRow& row : kRasErrorTexts) {
    if (row.code == error) return std::string(row.text);
  }
  if (error >= 600 && error <= 799) return "Dial-up networking error " + std::to_string(error) + ".";
  return std::nullopt;
}

// An unknown number and a null buffer are answered before the size is looked at, so both give 87
// even when `size` is 0.
std::uint32_t GetErrorString(std::uint32_t error, char* text, std::uint32_t size) {
  const std::optional<std::string> found = ErrorText(error);
  if (!found || text == nullptr) return 87;
  // The 1 is for the terminator. The text for 602 has 25 characters, so 26 bytes are enough and 25
  // give 603 with the buffer untouched.
  if (found->size() + 1 > size) return raserr::BufferTooSmall;
  std::memcpy(text, found->c_str(), found->size() + 1);
  return 0;
}

}  // namespace plat::ras
