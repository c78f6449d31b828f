/*
 * Checks how the client makes and keeps its identifiers: the check value over an identifier's
 * text, the forms of generated UUIDs and ID strings, the stored identifier file and the status
 * each read of it reports, and the MAC text and SHA-1 digests taken from whichever interface
 * lister is installed. The tests start from the fixture's fake interfaces and private data folder,
 * and some install the listers below to steer which adapter is chosen.
 */
#include "AnalyticsTestSupport.h"
#include "AnalyticsFiles.h"
#include <support/AnotherUser.h>
#include <analytics/AnalyticsDevice.h>
#include <analytics/AnalyticsSession.h>
#include <openssl/evp.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using analytics::AnalyticsDevice;
using analytics::AnalyticsFiles;
using analytics::AnalyticsSession;
using analytics::Bytes;
using namespace analytics_test;

namespace
{
typedef AnalyticsTest IdentifierTest;

// Computes a SHA-1 digest with OpenSSL's one-shot EVP_Digest; the buffer has SHA-1's fixed 20
// bytes, so the length written to n is not needed.
Bytes sha1(const std::string& text)
{
	Bytes d(20);
	unsigned int n = 0;
	EVP_Digest(text.data(), text.size(), d.data(), &n, EVP_sha1(), nullptr);
	return d;
}

// A lister with loopback and one adapter whose address bytes are all zero; with it the tests
// expect no interface to be chosen and the MAC digest to be taken over empty text.
std::vector<AnalyticsDevice::Interface> noInterfaces()
{
	return {{"lo", 772, {0, 0, 0, 0, 0, 0}, true, false}, {"eth0", 1, {0, 0, 0, 0, 0, 0}, false, true}};
}

std::vector<AnalyticsDevice::Interface> virtualOnly()
{
	return {{"wlan9", 1, {0x02, 0, 0, 0, 0, 9}, false, false}, {"br0", 1, {0x02, 0, 0, 0, 0, 1}, false, false}};
}
}

TEST_F(IdentifierTest, CheckValue)
{
	EXPECT_EQ(0xAEEF2DCBu, AnalyticsSession::generateCFUUIDBasedUIDChecksum("abcd"));
	EXPECT_EQ(0u, AnalyticsSession::generateCFUUIDBasedUIDChecksum("abc"));
	EXPECT_EQ(0u, AnalyticsSession::generateCFUUIDBasedUIDChecksum(""));
	// The closed form against 128-bit arithmetic for a longer text.
	const std::string text = "ID12345678";
	// Packs the text's bytes big-endian into one integer: the ten bytes of "ID12345678" are 80
	// bits, which fit in 128.
	unsigned __int128 n = 0;
	for (unsigned char c : text)
		n = (n << 8) | c;
	const uint64_t D = 0xB2733599u;
	// The expected value is 2·((n>>1) mod D) plus n's low bit minus D, in unsigned 64-bit
	// arithmetic and then cut to 32 bits; the library must match it bit for bit.
	const uint32_t expected = static_cast<uint32_t>(2 * static_cast<uint64_t>((n >> 1) % D) + static_cast<uint64_t>(n & 1) - D);
	EXPECT_EQ(expected, AnalyticsSession::generateCFUUIDBasedUIDChecksum(text));
}

TEST_F(IdentifierTest, GeneratedIdentifierForms)
{
	const std::string uuid = AnalyticsSession::generateCFUUID();
	ASSERT_EQ(36u, uuid.size());
	for (size_t i = 0; i < uuid.size(); ++i)
	{
		if (i == 8 || i == 13 || i == 18 || i == 23)
			EXPECT_EQ('-', uuid[i]);
		else
			EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(uuid[i])) && !std::islower(static_cast<unsigned char>(uuid[i]))) << uuid;
	}
	EXPECT_EQ('4', uuid[14]);
	EXPECT_NE(uuid, AnalyticsSession::generateCFUUID());
	const std::string id = AnalyticsSession::generateCFUUIDBasedUID();
	EXPECT_EQ(38u, id.size());
	EXPECT_EQ("ID", id.substr(0, 2));

	// Find an identifier whose check value is below 0x10000000: still eight digits.
	std::string low;
	for (int i = 0; i < 100000 && low.empty(); ++i)
	{
		const std::string candidate = "ID" + std::to_string(i);
		if (AnalyticsSession::generateCFUUIDBasedUIDChecksum(candidate) < 0x10000000u)
			low = candidate;
	}
	ASSERT_FALSE(low.empty());
	// The check is appended as eight hexadecimal digits padded with zeros: a value below
	// 0x10000000 has at most seven significant digits, so the first appended character must be
	// '0'.
	const std::string stored = AnalyticsSession::getCFUUIDBasedUIDWithChecksum(low);
	EXPECT_EQ(low.size() + 8, stored.size());
	EXPECT_EQ('0', stored[low.size()]);
}

TEST_F(IdentifierTest, StoredIdentifierStatus)
{
	int status = 0;
	// Status 1 when the identifier was just made, 2 when the same one is found again in the file.
	const std::string first = AnalyticsSession::getCFUUIDBasedUIDAndStatus(&status);
	EXPECT_EQ(1, status);
	EXPECT_EQ(first, AnalyticsSession::getCFUUIDBasedUIDAndStatus(&status));
	EXPECT_EQ(2, status);

	const std::string path = AnalyticsSession::pasteboardFilePath();
	EXPECT_EQ(m_root + "/data/" + AnalyticsSession::pasteboardName() + "/" + AnalyticsSession::pasteboardTypeName(), path);
	io::FileWriter::flush();
	struct stat st;
	ASSERT_EQ(0, stat(path.c_str(), &st));
	EXPECT_EQ(0600u, st.st_mode & 0777);
	ASSERT_EQ(0, stat(path.substr(0, path.rfind('/')).c_str(), &st));
	EXPECT_EQ(0700u, st.st_mode & 0777);

	const std::string stored = AnalyticsFiles::readFile(path).value();
	// 46 characters: the 38-character identifier followed by its eight-digit check.
	ASSERT_EQ(46u, stored.size());
	struct Case
	{
		const char* what;
		std::string value;
		int status;
	};
	std::string changedCheck = stored;
	// Flips the last check digit between '0' and '1', so the text always differs from the stored
	// one.
	changedCheck[45] = changedCheck[45] == '0' ? '1' : '0';
	const Case cases[] = {
		{"check changed", changedCheck, 3},
		{"check not hexadecimal", stored.substr(0, 38) + "XYZXYZXY", 3},
		{"45 characters", stored.substr(0, 45), 4},
		{"47 characters", stored + "0", 4},
		{"not UTF-8", std::string(46, '\xFF'), 4},
		{"empty", "", 4},
	};
	// Each damaged file is rejected, 3 for a bad check and 4 for a wrong length or unreadable
	// text, and a new identifier with its check is written in its place.
	for (const Case& c : cases)
	{
		ASSERT_TRUE(AnalyticsFiles::writeFile(path, c.value));
		const std::string id = AnalyticsSession::getCFUUIDBasedUIDAndStatus(&status);
		EXPECT_EQ(c.status, status) << c.what;
		EXPECT_NE(first, id) << c.what;
		EXPECT_EQ(AnalyticsSession::getCFUUIDBasedUIDWithChecksum(id), AnalyticsFiles::readFile(path).value()) << c.what;
	}

	// A file the player cannot read. Root reads anything: there this thread reads as another user
	// (the file root's own, 0600). What is queued is on disk first, or the chmod would miss the file.
	io::FileWriter::flush();
	const std::string unreadable = AnalyticsFiles::readFile(path).value();
	const bool root = geteuid() == 0;
	ASSERT_TRUE(support::makeUnreadableToThePlayer(m_root, path));
	if (root)
	{
		// setfsuid and setfsgid change only this thread's file-system identity, and both are set
		// back to 0 right after the read so the rest of the test runs as root again.
		setfsgid(support::kAnotherGroup);
		setfsuid(support::kAnotherUser);
	}
	AnalyticsSession::getCFUUIDBasedUIDAndStatus(&status);
	if (root)
	{
		setfsuid(0);
		setfsgid(0);
	}
	EXPECT_EQ(4, status);
	// A new identifier took its place, and the game reads it back.
	io::FileWriter::flush();
	const std::string replaced = AnalyticsFiles::readFile(path).value();
	EXPECT_EQ(46u, replaced.size());
	EXPECT_NE(unreadable, replaced);
}

TEST_F(IdentifierTest, MacTextAndDigests)
{
	char buffer[18];
	EXPECT_STREQ("00:1A:2B:3C:4D:5E", analytics::analyticsGetMacAddress(buffer, "eth1"));
	EXPECT_STREQ("", analytics::analyticsGetMacAddress(buffer, "lo"));
	EXPECT_STREQ("", analytics::analyticsGetMacAddress(buffer, "en0"));
	// The physical adapter comes before the virtual one that sorts first by name.
	EXPECT_EQ("eth1", AnalyticsDevice::macInterface());
	// getMACUID is the SHA-1 of the colon-separated MAC text; getMACBasedUID hashes the same text
	// with "IPHONE" before it and the platform name after it.
	EXPECT_EQ(sha1("00:1A:2B:3C:4D:5E"), AnalyticsSession::getMACUID());
	EXPECT_EQ(sha1("IPHONE00:1A:2B:3C:4D:5E" + AnalyticsSession::devicePlatform()), AnalyticsSession::getMACBasedUID());

	AnalyticsDevice::setMacInterface("veth0");
	EXPECT_EQ(sha1("02:42:AC:11:00:02"), AnalyticsSession::getMACUID());
	AnalyticsDevice::setMacInterface("");

	AnalyticsDevice::setInterfaceLister(&virtualOnly);
	EXPECT_EQ("br0", AnalyticsDevice::macInterface());
	AnalyticsDevice::setInterfaceLister(&noInterfaces);
	EXPECT_EQ("", AnalyticsDevice::macInterface());
	EXPECT_EQ(sha1(""), AnalyticsSession::getMACUID());

	const uint8_t two[] = {0x0A, 0xFF};
	EXPECT_EQ("0aff", AnalyticsSession::hashDataToHexString(two, 2));
	const std::string list = AnalyticsSession::analyticsIDsList();
	EXPECT_EQ(0u, list.find("2:"));
	// The noInterfaces lister is still installed, so the type-4 entry is the digest of empty text,
	// and the generated identifier follows as type 3.
	EXPECT_NE(std::string::npos, list.find(",4:" + AnalyticsSession::hashDataToHexString(sha1("").data(), 20) + ",3:ID"));
}

TEST_F(IdentifierTest, SystemInterfacesAreReadable)
{
	// A null lister reads the machine's real interfaces, so only the shape of the results is
	// checked: non-empty names, and MAC text that is either empty or 17 characters.
	AnalyticsDevice::setInterfaceLister(nullptr);
	for (const AnalyticsDevice::Interface& i : AnalyticsDevice::interfaces())
		EXPECT_FALSE(i.name.empty());
	char buffer[18];
	const std::string text = analytics::analyticsGetMacAddress(buffer, AnalyticsDevice::macInterface().c_str());
	EXPECT_TRUE(text.empty() || text.size() == 17) << text;
}
