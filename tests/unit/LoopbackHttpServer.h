/*
 * Starts one background thread that accepts and answers loopback connections one at a time while
 * the test thread reads the shared counters through mutex-guarded accessors. The constructor binds
 * a free port and starts the thread only if binding worked, so callers check isListening before
 * using baseAddress. Each connection is read up to the end of its headers, then recorded, and its
 * reply can wait on the condition variable until release or destruction. The destructor raises
 * stopping and releases before joining, so a held reply never blocks teardown.
 */
#pragma once

// A tiny HTTP server on 127.0.0.1 for tests of code that fetches over the
// network: it answers every request with one configured reply, or holds the
// connection open until told to answer. Nothing ever leaves the loopback
// interface.

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class LoopbackHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;
        bool holdUntilReleased = false;
    };

    explicit LoopbackHttpServer (Reply replyToSend) : reply (std::move (replyToSend))
    {
        // Port 0 lets the system choose any free port, which baseAddress later reads back from the
        // socket.
        listening = listener.createListener (0, "127.0.0.1");
        if (listening)
            thread = std::thread ([this] { serve(); });
    }

    ~LoopbackHttpServer()
    {
        // Setting stopping before release means a held answer wakes, sees stopping and returns
        // without writing anything.
        stopping = true;
        release();
        if (thread.joinable())
            thread.join();
        listener.close();
    }

    bool isListening() const { return listening; }
    juce::String baseAddress() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()); }

    // Lets a held reply go out.
    void release()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        released = true;
        changed.notify_all();
    }

    // Returns true as soon as at least one request has been counted, even one that arrived before
    // this call, and false once timeoutMs passes without any.
    bool waitForRequest (int timeoutMs)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return requests > 0; });
    }

    // True while a request has arrived and its reply is still held back.
    bool isHoldingAReply()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return holding;
    }

    int requestCount()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return requests;
    }

    std::string lastRequestLine()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return requestLine;
    }

private:
    void serve()
    {
        while (! stopping)
        {
            // The 20 ms wait returns 1 only when a connection is pending; otherwise the loop goes
            // round to recheck stopping.
            if (listener.waitUntilReady (true, 20) != 1)
                continue;
            // Connections are served in turn on this one thread, so while a reply is held every
            // later connection waits unaccepted.
            std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
            if (connection != nullptr)
                answer (*connection);
        }
    }

    void answer (juce::StreamingSocket& connection)
    {
        std::string request;
        // Reads until the blank line that ends the headers; any request body is not read, and the
        // 65536-byte cap stops a client that never sends that line.
        while (! stopping && request.find ("\r\n\r\n") == std::string::npos && request.size() < 65536)
        {
            const int ready = connection.waitUntilReady (true, 20);
            // A negative result means a socket error and zero a timeout, after which the loop
            // retries.
            if (ready < 0)
                return;
            if (ready == 0)
                continue;
            char buffer[1024];
            const int n = connection.read (buffer, (int) sizeof (buffer), false);
            if (n <= 0)
                return;
            request.append (buffer, (size_t) n);
        }

        {
            std::unique_lock<std::mutex> lock (mutex);
            // The text before the first CRLF, for example "GET /x HTTP/1.1"; without any CRLF find
            // gives npos and the whole request is kept.
            requestLine = request.substr (0, request.find ("\r\n"));
            ++requests;
            holding = reply.holdUntilReleased;
            changed.notify_all();
            // released is never reset, so after the first release every later held reply also goes
            // out at once.
            changed.wait (lock, [this] { return ! reply.holdUntilReleased || released || stopping.load(); });
            holding = false;
        }
        if (stopping)
            return;

        // The reason phrase is always "Reply", whatever the status, and Content-Length counts the
        // body's bytes.
        const std::string response = "HTTP/1.1 " + std::to_string (reply.status) + " Reply\r\n"
                                     + "Content-Type: application/json\r\nContent-Length: "
                                     + std::to_string (reply.body.size()) + "\r\nConnection: close\r\n\r\n"
                                     + reply.body;
        connection.write (response.data(), (int) response.size());
    }

    Reply reply;
    juce::StreamingSocket listener;
    bool listening = false;
    std::atomic<bool> stopping { false };
    std::thread thread;

    std::mutex mutex;
    std::condition_variable changed;
    // These four fields are shared with the test thread and are read or written only under mutex.
    bool released = false;
    bool holding = false;
    int requests = 0;
    std::string requestLine;
};
