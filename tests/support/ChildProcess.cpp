#include "support/ChildProcess.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static std::string ReadAll(int fd)
{
	std::string text;
	char buf[4096];
	ssize_t n;
	lseek(fd, 0, SEEK_SET);
	while ((n = read(fd, buf, sizeof(buf))) > 0)
		text.append(buf, static_cast<size_t>(n));
	return text;
}

static int TempFile()
{
	char name[] = "/tmp/orvex-child-XXXXXX";
	int fd = mkstemp(name);
	unlink(name);
	return fd;
}

static const unsigned CHILD_TIME_LIMIT_SECONDS = 60;

ChildResult RunInChild(const std::function<void()> &body)
{
	int outFd = TempFile();
	int errFd = TempFile();
	fflush(stdout);
	fflush(stderr);
	pid_t pid = fork();
	if (pid == 0) {
		struct rlimit noCore = {0, 0};
		setrlimit(RLIMIT_CORE, &noCore);
		dup2(outFd, STDOUT_FILENO);
		dup2(errFd, STDERR_FILENO);
		// A child that hangs (a lock held by a thread that did not survive the fork) ends
		// as killed by SIGALRM instead of stalling the test run.
		alarm(CHILD_TIME_LIMIT_SECONDS);
		body();
		fflush(stdout);
		fflush(stderr);
		_exit(0);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	ChildResult result;
	result.out = ReadAll(outFd);
	result.err = ReadAll(errFd);
	result.exited = WIFEXITED(status);
	result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
	close(outFd);
	close(errFd);
	return result;
}
