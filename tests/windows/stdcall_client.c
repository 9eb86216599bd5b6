/* A 32-bit client of zq4.dll written as one of the original interface is: it declares the
   flat functions itself, __stdcall under their plain names, and links against the import
   library. scripts/windows.sh builds it twice (with and without dllimport) and checks that
   its imports name the decorated exports; it cannot run on these machines. */

#include <stdint.h>

#ifdef CLIENT_DLLIMPORT
#define IMPORTED __declspec(dllimport)
#else
#define IMPORTED
#endif

typedef uint32_t handler_t;

IMPORTED const char* __stdcall get_error_info(handler_t id);
IMPORTED void __stdcall remove_error_info(handler_t id);
IMPORTED void __stdcall clear_error_info(void);
IMPORTED const char* __stdcall get_current_port(void);
IMPORTED double __stdcall get_default_parameter(int32_t id);
IMPORTED uint8_t __stdcall check_state(void);
IMPORTED handler_t __stdcall initialize(const char* port, double* progress);
IMPORTED handler_t __stdcall shutdown(void);
IMPORTED handler_t __stdcall get_parameter(int32_t id, double* value);
IMPORTED handler_t __stdcall set_parameter(int32_t id, double value);
IMPORTED handler_t __stdcall reset_parameter(int32_t id);
IMPORTED handler_t __stdcall get_odometry(double* s, double* a, double* x, double* y, double* theta,
                                          double* vx, double* vy, double* w);
IMPORTED handler_t __stdcall reset_odometry(void);
IMPORTED handler_t __stdcall lock(void);
IMPORTED handler_t __stdcall unlock(void);
IMPORTED handler_t __stdcall drive_physical(double speed, double rudder);
IMPORTED handler_t __stdcall drive_wheels(double left, double right);
IMPORTED handler_t __stdcall drive_velocity(double v, double w);
IMPORTED handler_t __stdcall drive_spatial(double v, double w, double spatium, double* progress);
IMPORTED handler_t __stdcall drive_timing(double v, double w, double seconds, double* progress);
IMPORTED handler_t __stdcall adjust_rudder(double angle, double* progress);
IMPORTED double __stdcall calculate_spatium(double v, double w);
IMPORTED void __stdcall set_paused(int32_t paused);
IMPORTED uint8_t __stdcall is_paused(void);
IMPORTED void __stdcall cancel_action(void);

int main(void) {
    double progress = 0;
    double s, a, x, y, theta, vx, vy, w, value;
    handler_t id = initialize("COM3", &progress);
    int failed = get_error_info(id)[0] != '\0';
    remove_error_info(id);
    clear_error_info();
    failed |= get_current_port() == 0;
    failed |= get_default_parameter(0) <= 0;
    failed |= check_state() != 0;
    shutdown();
    get_parameter(0, &value);
    set_parameter(0, 0.41);
    reset_parameter(0);
    get_odometry(&s, &a, &x, &y, &theta, &vx, &vy, &w);
    reset_odometry();
    lock();
    unlock();
    drive_physical(0, 0);
    drive_wheels(0, 0);
    drive_velocity(0, 0);
    drive_spatial(0.1, 0, calculate_spatium(1, 0), &progress);
    drive_timing(0.1, 0, 1, &progress);
    adjust_rudder(0, &progress);
    set_paused(0);
    failed |= is_paused();
    cancel_action();
    return failed;
}
