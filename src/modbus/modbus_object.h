#pragma once

#include <cstddef>
#include <utility>

class ModbusObjectPrivate;

// A receiver of one signal: a polymorphic callable owned by the object's receiver table.
class ModbusReceiver {
public:
    virtual ~ModbusReceiver() = default;
};

template <typename... Args>
class ModbusReceiverOf : public ModbusReceiver {
public:
    virtual void call(Args... args) = 0;
};

template <typename Callable, typename... Args>
class ModbusCallableReceiver final : public ModbusReceiverOf<Args...> {
public:
    explicit ModbusCallableReceiver(Callable callable) : callable_(std::move(callable)) {}
    void call(Args... args) override { callable_(args...); }

private:
    Callable callable_;
};

// The argument list of a signal, taken from the member function that announces it.
template <typename Signal>
struct ModbusSignalArgs;

template <typename Owner, typename... Args>
struct ModbusSignalArgs<void (Owner::*)(Args...)> {
    using Receiver = ModbusReceiverOf<Args...>;
    template <typename Callable>
    using CallableReceiver = ModbusCallableReceiver<Callable, Args...>;
};

// A signal's identity is the identity of the member function that announces it.
template <auto Signal>
inline constexpr char ModbusSignalKey = 0;

// Base of the client-side objects: one owned private part, an object name and a table of
// receivers per signal. Announcing a signal with no receiver does nothing.
class ModbusObject {
public:
    virtual ~ModbusObject();

    ModbusObject(const ModbusObject&) = delete;
    ModbusObject& operator=(const ModbusObject&) = delete;

    const char* objectName() const;

    // Adds a receiver at the end of the signal's list; the table owns it from now on.
    template <auto Signal, typename Callable>
    void connect(Callable callable) {
        using Receiver = typename ModbusSignalArgs<decltype(Signal)>::template CallableReceiver<Callable>;
        addReceiver(&ModbusSignalKey<Signal>, new Receiver(std::move(callable)));
    }

protected:
    explicit ModbusObject(ModbusObjectPrivate* d);

    // Calls the receivers in the order of connection. The list is looked up again for every
    // position, so a receiver that changes the table affects only the positions after its own.
    template <auto Signal, typename... Args>
    void emitSignal(Args&&... args) {
        using Receiver = typename ModbusSignalArgs<decltype(Signal)>::Receiver;
        for (std::size_t i = 0;; ++i) {
            ModbusReceiver* receiver = receiverAt(&ModbusSignalKey<Signal>, i);
            if (receiver == nullptr) return;
            static_cast<Receiver*>(receiver)->call(args...);
        }
    }

    ModbusObjectPrivate* d_ptr;

private:
    void addReceiver(const void* signal, ModbusReceiver* receiver);
    ModbusReceiver* receiverAt(const void* signal, std::size_t position) const;
};
