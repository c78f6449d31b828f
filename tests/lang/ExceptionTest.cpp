/*
 * Checks how the engine's exceptions log and keep their messages, and how errors are raised. A
 * lang::Exception prints a "Created Throwable" line to stdout when it is built, cut to 255
 * characters and to its first line, while getMessage keeps the whole text and its pattern.
 * throwError throws the type it is given, and LANG_ASSERT dies with a message naming the failed
 * expression and where it stands.
 */
#include <io/IOException.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/FormatException.h>
#include <lang/OutOfMemoryException.h>
#include <lang/ThreadInterruptedException.h>
#include <lang/assert.h>
#include <lang/throwError.h>
#include <gtest/gtest.h>
#include <string>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(Throwable, LogsItsFirst255CharactersButKeepsTheWholeMessage)
{
	const std::string text(300, 'm');
	CaptureStdout();
	const lang::Exception e(lang::Format("{0}", text));
	const std::string log = GetCapturedStdout();
	// Only 255 of the 300 characters reach the log line; the message itself still formats to all
	// 300.
	EXPECT_EQ("Created Throwable( \"" + text.substr(0, 255) + "\" )\n", log);
	EXPECT_EQ(text, e.getMessage().format());

	// A message of several lines (a script error and its call stack) logs its first line only.
	const std::string error = "main.lua:3: attempt to call a nil value\nCall stack:\nmain.lua(3) in update\n(end)\n";
	CaptureStdout();
	const lang::Exception script(lang::Format("{0}", error));
	EXPECT_EQ("Created Throwable( \"main.lua:3: attempt to call a nil value\" )\n", GetCapturedStdout());
	EXPECT_EQ(error, script.getMessage().format());

	// Copies carry the pattern and the arguments.
	const lang::Exception copy = e;
	EXPECT_EQ("{0}", copy.getMessage().pattern());
	EXPECT_EQ(text, copy.getMessage().format());
}

TEST(Throwable, EmptyMessagesLogNothing)
{
	CaptureStdout();
	const lang::Exception e;
	try
	{
		// With a default exception, this one gives no text either, so the captured output must
		// stay empty.
		lang::throw_OutOfMemoryException();
	}
	catch (const lang::OutOfMemoryException& oom)
	{
		EXPECT_EQ("", oom.getMessage().format());
	}
	EXPECT_EQ("", GetCapturedStdout());
	EXPECT_EQ("", e.getMessage().format());
}

TEST(Throwable, ShowExceptionDialogPrintsTheText)
{
	const lang::Exception e(lang::Format("Failed to open {0} with errno {1}", "a.png", 2));
	CaptureStdout();
	e.showExceptionDialog();
	EXPECT_EQ("EXCEPTION: Failed to open a.png with errno 2\n", GetCapturedStdout());
}

TEST(Throwable, MalformedMessageThrowsFromTheConstructor)
{
	// The pattern asks for argument 1 while only argument 0 is given, and the throw comes while
	// the exception is made.
	EXPECT_THROW(lang::Exception(lang::Format("{1}", 1)), lang::FormatException);
}

TEST(ThrowError, ThrowsTheGivenTypeWithItsMessage)
{
	try
	{
		lang::throwError(io::IOException(lang::Format("Failed to open {0}", "x.dat")));
		// Reached only if throwError returned instead of throwing.
		FAIL();
	}
	catch (const io::IOException& e)
	{
		EXPECT_EQ("Failed to open x.dat", e.getMessage().format());
	}
	// Every engine exception is caught as lang::Exception.
	EXPECT_THROW(lang::throwError(lang::FormatException()), lang::Exception);
	EXPECT_THROW(lang::throwError(lang::ThreadInterruptedException()), lang::Exception);
	EXPECT_THROW(lang::throwError(io::IOException()), lang::Throwable);
}

TEST(AssertDeathTest, NamesExpressionFunctionSourceAndLine)
{
	// The threadsafe style runs the death test in a fresh run of the test program, so the child
	// does not start from this process's state.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The assert sits on the next line, and the expected message must name that line number.
	const int line = __LINE__ + 1;
	EXPECT_DEATH(LANG_ASSERT(1 + 1 == 3), "1 \\+ 1 == 3.*TestBody.*tests/lang/ExceptionTest\\.cpp.*" + std::to_string(line));
}
