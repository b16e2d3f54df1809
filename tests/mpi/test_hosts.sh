# shellcheck shell=bash
# Test hosts for runs across machines, made of Linux network namespaces on a
# bridge of their own: sourced by the cluster tests, never run alone.
#
#   hosts_up COUNT WORK   makes hosts h0..h(COUNT-1) in WORK, joined by a
#                         bridge that nothing else is on, with addresses
#                         only that bridge carries (10.231.X.1..COUNT/24)
#   on_host HOST CMD...   runs CMD as a remote shell on HOST would: in its
#                         namespace, under its own host name, with its
#                         scratch directory WORK/hosts/HOST at WORK/scratch
#   host_link HOST up|down  plugs or unplugs HOST's cable
#   mpi_on HOST...        prints the mpirun options that launch on those
#                         hosts, in that order, over TCP on the bridge only,
#                         mpirun and its daemons noticing a lost host within
#                         about 20 s (Open MPI's default: about 8 minutes)
#   hosts_down            ends what runs on the hosts and removes them
#                         (the caller's exit trap calls it)
#
# Each host has its own mount and UTS namespaces for every command entered
# (so Open MPI's session directories, keyed by host name, stay apart) and
# the hosts' names in its /etc/hosts. mpirun itself runs on a host, so that
# every address it offers the daemons is on the bridge.

hosts_count=0
hosts_work=
hosts_tag=
hosts_net=

hosts_can_run() {
  [ "$(id -u)" -eq 0 ] || { echo "needs root to make network namespaces"; return 1; }
  command -v ip >/dev/null || { echo "no ip command (iproute2)"; return 1; }
  command -v unshare >/dev/null || { echo "no unshare command (util-linux)"; return 1; }
  local probe="pzprobe$$"
  ip netns add "$probe" 2>/dev/null || { echo "ip netns add is not allowed here"; return 1; }
  if ! ip netns exec "$probe" unshare --uts --mount true 2>/dev/null; then
    ip netns del "$probe"
    echo "cannot enter a network namespace with its own host name and mounts"
    return 1
  fi
  ip netns del "$probe"
  if ! ip link add "pzprobe$$" type bridge 2>/dev/null; then
    echo "cannot make a bridge"
    return 1
  fi
  ip link del "pzprobe$$"
}

hosts_up() {
  hosts_count=$1 hosts_work=$2
  hosts_tag="pz$$"
  # The third byte from the process id, so that two runs side by side keep
  # their bridges' addresses apart.
  hosts_net="10.231.$(($$ % 200 + 20))"
  mkdir -p "$hosts_work/hosts" "$hosts_work/scratch"
  ip link add "${hosts_tag}br" type bridge
  ip link set "${hosts_tag}br" up
  : >"$hosts_work/etc-hosts"
  printf '127.0.0.1 localhost\n' >>"$hosts_work/etc-hosts"
  local i
  for ((i = 0; i < hosts_count; i++)); do
    ip netns add "${hosts_tag}-h$i"
    ip link add "${hosts_tag}h$i" type veth peer name eth0 netns "${hosts_tag}-h$i"
    ip link set "${hosts_tag}h$i" master "${hosts_tag}br" up
    ip -n "${hosts_tag}-h$i" addr add "$hosts_net.$((i + 1))/24" dev eth0
    ip -n "${hosts_tag}-h$i" link set eth0 up
    ip -n "${hosts_tag}-h$i" link set lo up
    mkdir -p "$hosts_work/hosts/h$i"
    printf '%s h%d\n' "$hosts_net.$((i + 1))" "$i" >>"$hosts_work/etc-hosts"
  done
  # What a remote shell does on each host, and Open MPI's agent to it.
  cat >"$hosts_work/inside" <<EOF
#!/usr/bin/env bash
set -e
host=\$1; shift
hostname "\$host"
mount --bind "$hosts_work/etc-hosts" /etc/hosts
mount --bind "$hosts_work/hosts/\$host" "$hosts_work/scratch"
cd /
exec bash -c "\$*"
EOF
  cat >"$hosts_work/enter" <<EOF
#!/usr/bin/env bash
# HOST COMMAND...: COMMAND as a remote shell runs it, on test host HOST.
host=\$1; shift
exec ip netns exec "${hosts_tag}-\$host" unshare --uts --mount bash "$hosts_work/inside" "\$host" "\$*"
EOF
  chmod +x "$hosts_work/inside" "$hosts_work/enter"
}

on_host() {
  local host=$1
  shift
  "$hosts_work/enter" "$host" "$(printf '%q ' "$@")"
}

host_link() {
  ip link set "${hosts_tag}h${1#h}" "$2"
}

# The hostfile is written beside the hosts; one slot each, so that rank r
# lands on the r-th host named.
mpi_on() {
  local file host
  file="$hosts_work/hostfile-$(IFS=-; echo "$*")"
  : >"$file"
  for host in "$@"; do echo "$host slots=1" >>"$file"; done
  # The hosts share this machine's cores: bound by host, every first rank
  # would be bound to the same core.
  echo --allow-run-as-root --hostfile "$file" -np "$#" --map-by node --bind-to none \
    --mca plm_rsh_agent "$hosts_work/enter" --mca plm_rsh_no_tree_spawn 1 \
    --mca pml ob1 --mca btl tcp,self \
    --mca oob_tcp_keepalive_time 5 --mca oob_tcp_keepalive_intvl 5 --mca oob_tcp_keepalive_probes 3 \
    --mca btl_tcp_if_include "$hosts_net.0/24" --mca oob_tcp_if_include "$hosts_net.0/24"
}

hosts_down() {
  local i pids
  [ -n "$hosts_tag" ] || return 0
  for ((i = 0; i < hosts_count; i++)); do
    pids=$(ip netns pids "${hosts_tag}-h$i" 2>/dev/null || true)
    # shellcheck disable=SC2086 # one word a process
    [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
  done
  for ((i = 0; i < hosts_count; i++)); do
    ip netns del "${hosts_tag}-h$i" 2>/dev/null || true
  done
  ip link del "${hosts_tag}br" 2>/dev/null || true
  hosts_tag=
}
