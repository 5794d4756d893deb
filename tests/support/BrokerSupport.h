#pragma once
// What the bridge's program tests and its benchmark need around it: mosquitto on a free
// loopback port (and restarted on the same one), a subscriber through libmosquitto that
// keeps every message, and dalvex-bridge run as a process with its output kept.

#include <mosquitto.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brokertest {

using namespace std::chrono_literals;

// A ceiling for what should come within a second or two: never a fixed wait.
constexpr auto kCeiling = 30s;

inline std::string Mosquitto()
{
    for (const char* path : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto"})
        if (::access(path, X_OK) == 0)
            return path;
    return {};
}

inline int FreePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

inline bool Accepts(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// A child process: its arguments, standard output and error into files in `dir`.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& logPath) : m_log(logPath)
    {
        std::vector<std::string> args = argv;
        std::vector<char*> c;
        for (auto& a : args)
            c.push_back(a.data());
        c.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(log, 1);
            ::dup2(log, 2);
            ::execv(c[0], c.data());
            ::_exit(127);
        }
    }
    ~Child() { Kill(SIGKILL); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return m_pid; }
    bool Running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            Reap(status);
            return false;
        }
        return true;
    }
    // Sends `signal` and waits for the end: the exit status, 128 + a signal, or -1.
    int Kill(int signal)
    {
        if (m_pid > 0)
            ::kill(m_pid, signal);
        return Wait();
    }
    // Waits up to the ceiling for an end without being asked.
    int Wait()
    {
        const auto until = std::chrono::steady_clock::now() + kCeiling;
        while (m_pid > 0 && std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                Reap(status);
            else
                std::this_thread::sleep_for(10ms);
        }
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = 0;
            m_status = -1;
        }
        return m_status;
    }
    // Until its output holds `text`; false at the ceiling or when it ended first.
    bool WaitLog(const std::string& text)
    {
        const auto until = std::chrono::steady_clock::now() + kCeiling;
        while (std::chrono::steady_clock::now() < until) {
            if (Log().find(text) != std::string::npos)
                return true;
            if (!Running())
                return Log().find(text) != std::string::npos;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    std::string Log() const
    {
        std::ifstream in(m_log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    void Reap(int status)
    {
        m_pid = 0;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    }

    pid_t m_pid = -1;
    int m_status = -1;
    std::string m_log;
};

// mosquitto on 127.0.0.1 at a free port, anonymous (or refusing every client), nothing
// kept across a restart.
class Broker {
public:
    // `extra`: more of mosquitto's configuration after the plain listener (another
    // listener, say), written with this broker's port known.
    explicit Broker(const std::string& dir, std::function<std::string(int port)> extra = {}, bool anonymous = true)
        : m_dir(dir), m_extra(std::move(extra)), m_anonymous(anonymous)
    {
        for (int attempt = 0; attempt < 3 && !m_child; ++attempt) {
            m_port = FreePort();
            Start();
        }
    }
    bool Up() const { return m_child != nullptr; }
    int Port() const { return m_port; }
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(m_port); }
    void Stop() { m_child.reset(); }
    // SIGSTOP: connections stay up and nothing is acknowledged; SIGCONT resumes.
    void Signal(int signal)
    {
        if (m_child && m_child->Pid() > 0)
            ::kill(m_child->Pid(), signal);
    }
    // Again on the same port.
    bool Start()
    {
        const std::string conf = m_dir + "/mosquitto.conf";
        std::ofstream(conf) << "listener " << m_port << " 127.0.0.1\n"
                            << (m_extra ? m_extra(m_port) : std::string())
                            << "allow_anonymous " << (m_anonymous ? "true" : "false") << "\npersistence false\n";
        m_child = std::make_unique<Child>(std::vector<std::string>{Mosquitto(), "-c", conf}, m_dir + "/mosquitto.log");
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until && m_child->Running()) {
            if (Accepts(m_port))
                return true;
            std::this_thread::sleep_for(20ms);
        }
        m_child.reset();
        return false;
    }

private:
    std::string m_dir;
    std::function<std::string(int port)> m_extra;
    bool m_anonymous = true;
    int m_port = 0;
    std::unique_ptr<Child> m_child;
};

// A TCP port on loopback that takes connections (the kernel's backlog) and never answers:
// a broker that hangs, or something else behind the port.
class MuteListener {
public:
    MuteListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_fd, 16) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~MuteListener() { ::close(m_fd); }
    MuteListener(const MuteListener&) = delete;
    MuteListener& operator=(const MuteListener&) = delete;
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

struct Message {
    std::string topic, payload;
    bool retain = false;
};

// Subscribed to everything, at QoS 1, from its connection on; keeps what comes.
class Subscriber {
public:
    explicit Subscriber(int port, const std::string& id = "test-subscriber")
    {
        mosquitto_lib_init();
        m_mosq = mosquitto_new(id.c_str(), true, this);
        mosquitto_message_callback_set(m_mosq, [](mosquitto*, void* self, const mosquitto_message* m) {
            auto* s = static_cast<Subscriber*>(self);
            {
                std::lock_guard lock(s->m_mutex);
                s->m_messages.push_back({m->topic,
                                         m->payload ? std::string(static_cast<const char*>(m->payload),
                                                                  static_cast<std::size_t>(m->payloadlen))
                                                    : std::string(),
                                         m->retain});
            }
            s->m_changed.notify_all();
        });
        mosquitto_subscribe_callback_set(m_mosq, [](mosquitto*, void* self, int, int, const int*) {
            auto* s = static_cast<Subscriber*>(self);
            {
                std::lock_guard lock(s->m_mutex);
                s->m_subscribed = true;
            }
            s->m_changed.notify_all();
        });
        if (mosquitto_connect(m_mosq, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
            mosquitto_subscribe(m_mosq, nullptr, "#", 1) != MOSQ_ERR_SUCCESS ||
            mosquitto_loop_start(m_mosq) != MOSQ_ERR_SUCCESS)
            return;
        std::unique_lock lock(m_mutex);
        m_ok = m_changed.wait_for(lock, kCeiling, [this] { return m_subscribed; });
    }
    ~Subscriber()
    {
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_stop(m_mosq, false);
        mosquitto_destroy(m_mosq);
    }
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    bool Ok() const { return m_ok; }
    void Publish(const std::string& topic, const std::string& payload)
    {
        mosquitto_publish(m_mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, false);
    }
    // Waits until the messages so far satisfy `done`; false at the ceiling.
    bool WaitFor(const std::function<bool(const std::vector<Message>&)>& done)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kCeiling, [&] { return done(m_messages); });
    }
    // Until `count` messages on `topic` (counted from the first) came.
    bool WaitCount(const std::string& topic, std::size_t count)
    {
        return WaitFor([&](const std::vector<Message>& all) { return Count(all, topic) >= count; });
    }
    // Until the last message on `topic` is `payload`.
    bool WaitLast(const std::string& topic, const std::string& payload)
    {
        return WaitFor([&](const std::vector<Message>& all) {
            const Message* last = Last(all, topic);
            return last && last->payload == payload;
        });
    }
    std::vector<Message> All()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    std::size_t Size()
    {
        std::lock_guard lock(m_mutex);
        return m_messages.size();
    }

    static std::size_t Count(const std::vector<Message>& all, const std::string& topic)
    {
        std::size_t n = 0;
        for (const Message& m : all)
            n += m.topic == topic;
        return n;
    }
    static const Message* Last(const std::vector<Message>& all, const std::string& topic)
    {
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->topic == topic)
                return &*it;
        return nullptr;
    }

private:
    mosquitto* m_mosq = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Message> m_messages;
    bool m_subscribed = false;
    bool m_ok = false;
};

} // namespace brokertest
