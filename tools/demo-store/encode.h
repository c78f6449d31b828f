// Runs a GStreamer pipeline that writes one file, for the build's clip makers.
#ifndef TOOLS_DEMO_STORE_ENCODE_H
#define TOOLS_DEMO_STORE_ENCODE_H

#include <gst/gst.h>
#include <string>
#include <sys/stat.h>

/**
 * Plays the pipeline to its end. The guard is on progress, not on the whole clip: on a busy
 * machine a long clip takes many times its quiet time (3,000 frames: 5 s quiet, 30 s beside 32
 * busy loops), but its file grows. False with why when it failed or stalled.
 */
inline bool encode(const std::string& description, const char* out, std::string& why)
{
	GError* error = nullptr;
	GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
	if (!pipeline || error)
	{
		why = error ? error->message : "no pipeline";
		if (error)
			g_error_free(error);
		if (pipeline)
			gst_object_unref(pipeline);
		return false;
	}
	gst_element_set_state(pipeline, GST_STATE_PLAYING);
	GstBus* bus = gst_element_get_bus(pipeline);
	const int stallSeconds = 60;
	const GstMessageType ends = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
	GstMessage* message = nullptr;
	off_t written = -1;
	int still = 0;
	while (!message && still < stallSeconds)
	{
		message = gst_bus_timed_pop_filtered(bus, GST_SECOND, ends);
		struct stat st;
		const off_t size = stat(out, &st) == 0 ? st.st_size : -1;
		still = size == written ? still + 1 : 0;
		written = size;
	}
	const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
	why = "the file has not grown for " + std::to_string(stallSeconds) + " s";
	if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
	{
		GError* failure = nullptr;
		gst_message_parse_error(message, &failure, nullptr);
		why = failure ? failure->message : "an error without a message";
		if (failure)
			g_error_free(failure);
	}
	if (message)
		gst_message_unref(message);
	gst_object_unref(bus);
	gst_element_set_state(pipeline, GST_STATE_NULL);
	gst_object_unref(pipeline);
	return ok;
}

#endif
