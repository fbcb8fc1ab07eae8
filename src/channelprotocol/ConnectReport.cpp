/*
 * Formats each connect report and hands it to the installed sink.
 */
#include "channelprotocol/ConnectReport.h"

#include <stdarg.h>
#include <stdio.h>

const char *CONNECT_REPORT_NAME = "Connect";
TConnectReportSink g_pConnectReportSink = nullptr;

void ReportConnectEvent(const char *format, ...)
{
	// Read once, so the check and the call use the same sink.
	TConnectReportSink sink = g_pConnectReportSink;
	if (sink == nullptr)
		return;
	char text[4096];
	va_list args;
	va_start(args, format);
	vsnprintf(text, sizeof(text), format, args);
	va_end(args);
	sink(CONNECT_REPORT_LEVEL, CONNECT_REPORT_NAME, text);
}
