// The connect and session reports of the session factory: level 5, name "Connect", the text
// formatted here. They go to the sink below, the event monitor's place; with no sink
// installed (the libraries install none) every report is dropped. Any thread.
#ifndef ORVEX_CHANNELPROTOCOL_CONNECTREPORT_H
#define ORVEX_CHANNELPROTOCOL_CONNECTREPORT_H

const int CONNECT_REPORT_LEVEL = 5;
extern const char *CONNECT_REPORT_NAME;

// Receives each report with its level, name and text; called on the reporting thread.
typedef void (*TConnectReportSink)(int level, const char *name, const char *text);
extern TConnectReportSink g_pConnectReportSink;

void ReportConnectEvent(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
