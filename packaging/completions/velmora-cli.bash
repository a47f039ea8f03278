# bash completion for velmora-cli                          -*- shell-script -*-
# Installed as /usr/share/bash-completion/completions/velmora-cli, where the
# bash-completion package finds it on first use.

_velmora_cli()
{
    local cur prev words cword
    _init_completion || return

    local commands="scan sync copy-all entries add-entry remove-entry options undo help"
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            scan | sync | copy-all | entries | add-entry | remove-entry | options | undo | help)
                command=${words[i]}
                break
                ;;
        esac
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands --help -h --version -V" -- "$cur"))
        return
    fi

    case $prev in
        --entry)
            return
            ;;
        --source | --target)
            _filedir -d
            return
            ;;
        --include | --exclude | --keep-versions)
            return
            ;;
        --memory)
            COMPREPLY=($(compgen -W "on off" -- "$cur"))
            return
            ;;
        --conflicts)
            COMPREPLY=($(compgen -W "keep newer" -- "$cur"))
            return
            ;;
    esac

    local options=""
    case $command in
        scan) options="--entry --json --quiet -q --verbose -v --create-missing --no-create-missing --help" ;;
        sync) options="--entry --json --quiet -q --verbose -v --create-missing --no-create-missing --dry-run --conflicts --help" ;;
        copy-all) options="--to-target --to-source --entry --json --quiet -q --verbose -v --help" ;;
        entries) options="--json --help" ;;
        add-entry) options="--source --target --include --exclude --no-subfolders --no-source-to-target --no-target-to-source --help" ;;
        remove-entry) options="--help" ;;
        options) options="--memory --keep-versions --json --help" ;;
        undo) options="--json --help" ;;
        help)
            COMPREPLY=($(compgen -W "${commands% help}" -- "$cur"))
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        _filedir pfl
    fi
} &&
    complete -F _velmora_cli velmora-cli
