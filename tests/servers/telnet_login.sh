#!/bin/sh
# The login program telnetd runs for the Telnet tests in place of /bin/login: it asks for a
# name and a password like login does, without touching the machine's accounts, then answers
# one command line and ends on "exit".
printf 'login: '
read -r user
stty -echo 2>/dev/null
printf 'Password: '
read -r password
stty echo 2>/dev/null
printf '\r\nWelcome %s\r\n$ ' "$user"
while read -r line; do
  [ "$line" = "exit" ] && exit 0
  printf 'you said: %s\r\n$ ' "$line"
done
